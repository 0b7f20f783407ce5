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

bool isOptionWord(std::string_view word) {
    return std::all_of(word.begin(), word.end(), [](char byte) {
        return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
    });
}

// The counts of a header: the number of taxa and of characters, and after them nothing or the
// option letters or words that programs add ("5 855 I" for interleaved), which say nothing
// the layout does not show.
std::optional<TPhylipCounts> phylipCounts(std::string_view line) {
    const auto taxa = positiveCount(takeWord(line));
    const auto sites = positiveCount(takeWord(line));
    if (!taxa || !sites)
        return std::nullopt;
    while (!line.empty())
        if (!isOptionWord(takeWord(line)))
            return std::nullopt;
    return TPhylipCounts{*taxa, *sites};
}

// Where a reading of a PHYLIP file went wrong; of several readings, the one that got furthest
// names the fault the user most likely made.
struct TPhylipFailure {
    std::size_t line = 0;
    std::string why;
    // Whether `why` already names what the header says and what the file holds.
    bool namesBothCounts = false;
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
            return TPhylipFailure{last,
                                  "the file ends after " + std::to_string(file_.names.size()) +
                                      " of the " + std::to_string(counts_.taxa) +
                                      " taxa of the header",
                                  true};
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

// The characters of each row when the lines are read interleaved as `taxa` rows with names of
// `nameWidth`, whatever the header says.
std::vector<std::size_t> interleavedLengths(const std::vector<TLine>& lines, std::size_t taxa,
                                            std::size_t nameWidth) {
    std::vector<std::size_t> lengths(taxa);
    diversity::Individual row;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        std::string_view sequence = lines[i].text;
        if (i < taxa)
            splitNamedLine(lines[i].text, nameWidth, name, sequence);
        row.clear();
        appendWithoutBlanks(row, sequence);
        lengths[i % taxa] += row.size();
    }
    return lengths;
}

// The characters of each row when the lines are read one taxon after the other, `taxa` taxa of
// as many lines each, whatever the header says; nothing when the lines do not divide evenly.
std::optional<std::vector<std::size_t>> sequentialLengths(const std::vector<TLine>& lines,
                                                          std::size_t taxa, std::size_t nameWidth) {
    if (lines.size() % taxa != 0)
        return std::nullopt;
    const std::size_t linesPerTaxon = lines.size() / taxa;
    std::vector<std::size_t> lengths(taxa);
    diversity::Individual row;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        std::string_view sequence = lines[i].text;
        if (i % linesPerTaxon == 0)
            splitNamedLine(lines[i].text, nameWidth, name, sequence);
        row.clear();
        appendWithoutBlanks(row, sequence);
        lengths[i / linesPerTaxon] += row.size();
    }
    return lengths;
}

bool allEqual(const std::vector<std::size_t>& lengths) {
    return std::all_of(lengths.begin(), lengths.end(),
                       [&](std::size_t length) { return length == lengths.front(); });
}

// The one length of all `taxa` rows, read interleaved or one after the other, if they have one
// and it is not 0.
std::optional<std::size_t> commonLength(const std::vector<TLine>& lines, std::size_t taxa,
                                        std::size_t nameWidth) {
    // Fewer lines than taxa hold no row of each; a header's count, however large, must not size
    // anything before that is known.
    if (taxa > lines.size())
        return std::nullopt;
    const std::vector<std::size_t> interleaved = interleavedLengths(lines, taxa, nameWidth);
    if (lines.size() % taxa == 0 && allEqual(interleaved) && interleaved.front() > 0)
        return interleaved.front();
    const auto sequential = sequentialLengths(lines, taxa, nameWidth);
    if (sequential && allEqual(*sequential) && sequential->front() > 0)
        return sequential->front();
    return std::nullopt;
}

// How many taxa of `sites` characters the lines hold read one taxon after the other, each a
// name line and as many lines as its characters need; nothing when they do not come out even.
std::optional<std::size_t> sequentialTaxa(const std::vector<TLine>& lines, std::size_t sites,
                                          std::size_t nameWidth) {
    std::size_t taxa = 0;
    diversity::Individual row;
    for (std::size_t next = 0; next < lines.size(); ++taxa) {
        std::string name;
        std::string_view sequence;
        splitNamedLine(lines[next++].text, nameWidth, name, sequence);
        row.clear();
        appendWithoutBlanks(row, sequence);
        while (row.size() < sites && next < lines.size())
            appendWithoutBlanks(row, lines[next++].text);
        if (row.size() != sites)
            return std::nullopt;
    }
    return taxa;
}

// What the header and the file disagree on, when the file reads whole with another count of
// taxa (at least two) or of characters: the mistake of a header written by hand or a row
// deleted. Without it, the reading that got furthest would blame a taxon whose name it took
// from a sequence line.
std::optional<std::string> countsDisagreement(TPhylipCounts counts,
                                              const std::vector<TLine>& lines) {
    const auto taxaMessage = [&](std::size_t held) {
        return "the header says " + std::to_string(counts.taxa) + " taxa, and the file holds " +
               std::to_string(held) + " taxa of the header's " + std::to_string(counts.sites) +
               " characters";
    };
    const auto sitesMessage = [&](std::size_t held) {
        return "the header says " + std::to_string(counts.sites) +
               " characters, and each of the file's " + std::to_string(counts.taxa) + " taxa has " +
               std::to_string(held);
    };
    for (const std::size_t nameWidth : {RELAXED, STRICT_NAME_WIDTH}) {
        // A single taxon has no other row to tell its length by.
        if (const auto length = commonLength(lines, counts.taxa, nameWidth);
            length && counts.taxa >= 2)
            return sitesMessage(*length);
        if (const auto held = sequentialTaxa(lines, counts.sites, nameWidth); held && *held >= 2)
            return taxaMessage(*held);
        for (std::size_t taxa = 2; taxa <= lines.size(); ++taxa) {
            if (taxa == counts.taxa || lines.size() % taxa != 0)
                continue;
            TPhylipReading reading({taxa, counts.sites}, lines, nameWidth);
            if (!reading.readInterleaved())
                return taxaMessage(taxa);
        }
    }
    return std::nullopt;
}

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
    if (furthest->namesBothCounts)
        failAt(furthest->line, furthest->why);
    if (const std::optional<std::string> disagreement = countsDisagreement(*counts, lines))
        failAt(headerLine, *disagreement);
    failAt(furthest->line, furthest->why);
}

} // namespace readers
