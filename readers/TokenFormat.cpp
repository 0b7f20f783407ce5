#include "TokenFormat.h"

#include "TextUtilities.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace readers {
namespace {

// The genes of all individuals, each a symbol numbered in the order tokens first appear.
class TTokenNumbering {
public:
    // Reads the genes of one line that is not blank, adding one individual. `lineNumber` names
    // the line in errors.
    void readLine(std::string_view line, std::size_t lineNumber) {
        line = withoutListBrackets(line, lineNumber);
        bool geneSinceComma = false;
        std::size_t at = 0;
        const auto emptyGene = [&] {
            return TInputError("line " + std::to_string(lineNumber) +
                               ": an empty gene: a comma needs a gene on either side");
        };
        for (;;) {
            while (at < line.size() && isBlank(line[at]))
                ++at;
            if (at == line.size())
                break;
            if (line[at] == ',') {
                if (!geneSinceComma)
                    throw emptyGene();
                geneSinceComma = false;
                ++at;
                continue;
            }
            const std::size_t end = static_cast<std::size_t>(
                std::find_if(line.begin() + static_cast<std::ptrdiff_t>(at), line.end(),
                             [](char byte) { return isBlank(byte) || byte == ','; }) -
                line.begin());
            genes_.push_back(symbolOf(line.substr(at, end - at)));
            geneSinceComma = true;
            at = end;
        }
        // A comma after the last gene.
        if (!geneSinceComma)
            throw emptyGene();
        ends_.push_back(genes_.size());
    }

    [[nodiscard]] std::size_t symbols() const { return symbols_.size(); }

    // Moves the individuals into `individuals`, one element per gene, its symbol's number.
    template <class Individuals> void moveInto(Individuals& individuals) {
        individuals.reserve(ends_.size());
        std::size_t begin = 0;
        for (const std::size_t end : ends_) {
            individuals.emplace_back(genes_.begin() + static_cast<std::ptrdiff_t>(begin),
                                     genes_.begin() + static_cast<std::ptrdiff_t>(end));
            begin = end;
        }
        genes_ = {};
        ends_ = {};
    }

private:
    // A line written as a Python list prints, "[1, 2, 3]", without its brackets; any other
    // bracket is refused, since it would silently become part of a gene.
    static std::string_view withoutListBrackets(std::string_view line, std::size_t lineNumber) {
        const std::string_view content = trimmed(line);
        const bool list = content.size() >= 2 && content.front() == '[' && content.back() == ']';
        const std::string_view genes = list ? content.substr(1, content.size() - 2) : line;
        if (genes.find_first_of("[]") != std::string_view::npos)
            failAt(lineNumber, "a bracket inside the genes; a line is either genes alone or one "
                               "list such as [1, 2, 3]");
        if (list && isBlankLine(genes))
            failAt(lineNumber, "an empty list; an individual has at least one gene");
        return genes;
    }

    std::uint32_t symbolOf(std::string_view token) {
        return symbols_.try_emplace(token, static_cast<std::uint32_t>(symbols_.size()))
            .first->second;
    }

    std::unordered_map<std::string_view, std::uint32_t> symbols_;
    std::vector<std::uint32_t> genes_;
    std::vector<std::size_t> ends_;
};

} // namespace

void readTokens(std::string_view text, bool keepNames, TPopulationFile& population) {
    TTokenNumbering numbering;
    TTextLines lines(text);
    for (TLine line; lines.next(line);) {
        if (isBlankLine(line.text))
            continue;
        numbering.readLine(line.text, line.number);
        if (keepNames)
            population.names.push_back(std::to_string(line.number));
    }
    if (numbering.symbols() <= diversity::SEPARATOR_BYTE)
        numbering.moveInto(population.individuals);
    else
        numbering.moveInto(population.symbols);
}

} // namespace readers
