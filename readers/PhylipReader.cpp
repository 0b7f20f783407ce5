#include "PhylipReader.h"

#include "TextUtilities.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace readers {
namespace {

struct TPhylipCounts {
    std::size_t taxa = 0;
    std::size_t sites = 0;
};

std::optional<TPhylipCounts> phylipCounts(std::string_view line) {
    const auto taxa = positiveCount(takeWord(line));
    const auto sites = positiveCount(takeWord(line));
    if (!taxa || !sites || !line.empty())
        return std::nullopt;
    return TPhylipCounts{*taxa, *sites};
}

// Where a reading of a PHYLIP file went wrong; of several readings, the one that got furthest
// names the fault the user most likely made.
struct TPhylipFailure {
    std::size_t line = 0;
    std::string why;
};

// 0 for relaxed names, which end at the first white space; else the width of the strict name
// field.
constexpr std::size_t RELAXED = 0;
constexpr std::size_t STRICT_NAME_WIDTH = 10;

void splitNamedLine(std::string_view line, std::size_t nameWidth, std::string& name,
                    std::string_view& sequence) {
    if (nameWidth == RELAXED) {
        sequence = line;
        name = takeWord(sequence);
        return;
    }
    name = trimmed(line.substr(0, nameWidth));
    sequence = line.substr(std::min(nameWidth, line.size()));
}

class TPhylipReading {
public:
    TPhylipReading(TPhylipCounts counts, std::vector<TLine> lines, std::size_t nameWidth)
        : counts_(counts), lines_(std::move(lines)), nameWidth_(nameWidth) {}

    // Names and first pieces on the first lines, one per taxon, then further blocks whose
    // lines continue the taxa in turn.
    std::optional<TPhylipFailure> readInterleaved() {
        start();
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::size_t taxon = i % counts_.taxa;
            if (i < counts_.taxa)
                addTaxon(lines_[i]);
            else
                appendWithoutBlanks(file_.individuals[taxon], lines_[i].text);
            if (file_.individuals[taxon].size() > counts_.sites)
                return tooLong(taxon, lines_[i].number);
        }
        return checkComplete();
    }

    // Each taxon whole before the next: its name line, then as many lines as its length needs.
    std::optional<TPhylipFailure> readSequential() {
        start();
        std::size_t next = 0;
        for (std::size_t taxon = 0; taxon < counts_.taxa && next < lines_.size(); ++taxon) {
            addTaxon(lines_[next++]);
            while (file_.individuals[taxon].size() < counts_.sites && next < lines_.size())
                appendWithoutBlanks(file_.individuals[taxon], lines_[next++].text);
            if (file_.individuals[taxon].size() > counts_.sites)
                return tooLong(taxon, lines_[next - 1].number);
        }
        if (next < lines_.size())
            return TPhylipFailure{lines_[next].number, "more lines than the " +
                                                           std::to_string(counts_.taxa) +
                                                           " taxa of the header hold"};
        return checkComplete();
    }

    TPopulationFile take() { return std::move(file_); }

private:
    void start() { file_ = {}; }

    void addTaxon(const TLine& line) {
        std::string name;
        std::string_view sequence;
        splitNamedLine(line.text, nameWidth_, name, sequence);
        file_.names.push_back(std::move(name));
        file_.individuals.emplace_back();
        appendWithoutBlanks(file_.individuals.back(), sequence);
    }

    TPhylipFailure tooLong(std::size_t taxon, std::size_t line) const {
        return {line, "taxon " + quoted(file_.names[taxon]) + " has more than the " +
                          std::to_string(counts_.sites) + " characters of the header"};
    }

    std::optional<TPhylipFailure> checkComplete() const {
        const std::size_t last = lines_.empty() ? 1 : lines_.back().number;
        if (file_.names.size() < counts_.taxa)
            return TPhylipFailure{last, "the file ends after " +
                                            std::to_string(file_.names.size()) + " of the " +
                                            std::to_string(counts_.taxa) + " taxa of the header"};
        for (std::size_t taxon = 0; taxon < counts_.taxa; ++taxon)
            if (file_.individuals[taxon].size() != counts_.sites)
                return TPhylipFailure{last, "taxon " + quoted(file_.names[taxon]) + " has " +
                                                std::to_string(file_.individuals[taxon].size()) +
                                                " of the " + std::to_string(counts_.sites) +
                                                " characters of the header"};
        return std::nullopt;
    }

    TPhylipCounts counts_;
    std::vector<TLine> lines_;
    std::size_t nameWidth_;
    TPopulationFile file_;
};

} // namespace

bool isPhylipHeader(std::string_view line) {
    return phylipCounts(line).has_value();
}

TPopulationFile readPhylip(std::string_view text) {
    std::vector<TLine> lines = nonBlankLines(text);
    if (lines.empty())
        throw TInputError("no individuals");
    const std::optional<TPhylipCounts> counts = phylipCounts(lines.front().text);
    if (!counts)
        failAt(lines.front().number, "not PHYLIP: the first line is " +
                                         quoted(trimmed(lines.front().text)) +
                                         " where PHYLIP has the number of taxa and of characters");
    const std::size_t headerLine = lines.front().number;
    lines.erase(lines.begin());
    if (lines.empty())
        failAt(headerLine, "a PHYLIP header and no taxa after it");
    std::optional<TPhylipFailure> furthest;
    for (const std::size_t nameWidth : {RELAXED, STRICT_NAME_WIDTH}) {
        TPhylipReading reading(*counts, lines, nameWidth);
        for (const bool interleaved : {true, false}) {
            std::optional<TPhylipFailure> failure =
                interleaved ? reading.readInterleaved() : reading.readSequential();
            if (!failure)
                return reading.take();
            if (!furthest || failure->line > furthest->line)
                furthest = std::move(failure);
        }
    }
    failAt(furthest->line, furthest->why);
}

} // namespace readers
