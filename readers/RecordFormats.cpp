/*
 * Turns lines into individuals for three line-based formats, keeping only the current record
 * outside the population. Each reader pulls lines from a TLineReader and appends to the caller's
 * TPopulationFile as soon as a record is complete, so a throw leaves the records before it in
 * place. The lambda given to the TLineReader returns the current place from captured state, which
 * therefore has to be up to date before each read. Input without records adds nothing and raises
 * no error here.
 */
#include "RecordFormats.h"

#include "LineReader.h"
#include "TextUtilities.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace readers {
namespace {

// A header's name: its first word, after the '>' or '@'.
std::string_view nameOf(std::string_view header) {
    // The callers have tested that the line starts with '>' or '@', so there is a byte to remove.
    // ">seq7 human" gives "seq7", while "> seq7" gives an empty name because the blank comes
    // first.
    header.remove_prefix(1);
    return header.substr(0, header.find_first_of(" \t"));
}

// The record being read, as messages name it: "record 3 (seq7)", or "record 3" before its
// header is read.
struct TRecordPlace {
    std::size_t number = 0;
    std::string name;
    bool named = false;

    std::string text() const {
        std::string place = "record " + std::to_string(number);
        return named ? place + " (" + shortened(name) + ")" : place;
    }
    // Clearing the flag is enough to drop the old name: until setName runs, text() gives "record
    // 4" rather than record 4 with the name of record 3.
    void start(std::size_t recordNumber) {
        number = recordNumber;
        named = false;
    }
    void setName(std::string_view header) {
        name.assign(nameOf(header));
        named = true;
    }
};

// Copies the bytes, so callers can reuse their buffer, and adds the name in the same call so that
// `names` stays parallel to `individuals`.
void addIndividual(TPopulationFile& population, const std::vector<std::uint8_t>& bytes,
                   bool keepNames, const std::string& name) {
    population.individuals.emplace_back(bytes.begin(), bytes.end());
    if (keepNames)
        population.names.push_back(name);
}

// The first line that is not blank, or nothing at the end.
bool nextNonBlankLine(TLineReader& lines, std::string_view& line) {
    while (lines.next(line))
        if (!isBlankLine(line))
            return true;
    return false;
}

// The quality of a FASTQ record, checked and measured against its sequence's length.
void readQuality(TLineReader& lines, std::size_t length, const TRecordPlace& place) {
    std::size_t quality = 0;
    std::string_view line;
    // Counts bytes rather than looking for a next header, because '@' and '+' are valid quality
    // characters and may start a quality line. For a length of 10, lines of 6 and 4 end the loop
    // exactly; 6 and 5 reach 11 and fail the check after it. A length of 0 reads no line at all.
    while (quality < length) {
        if (!lines.next(line))
            throw TInputError(place.text() + (quality == 0
                                                  ? ": cut short after its '+' line"
                                                  : ": its quality line is missing or not as "
                                                    "long as its sequence"));
        // A space or tab sorts below '!', so blanks are refused here too, even at the end of a
        // line.
        const auto bad = std::find_if(line.begin(), line.end(),
                                      [](char byte) { return byte < '!' || byte > '~'; });
        if (bad != line.end())
            throw TInputError(place.text() + ": its quality line holds " + shownByte(*bad) +
                              ", which is no quality score");
        quality += line.size();
    }
    if (quality > length)
        throw TInputError(place.text() +
                          ": its quality line is missing or not as long as its sequence");
}

} // namespace

void readFasta(TDecompressedInput& input, bool keepNames, TPopulationFile& population) {
    TRecordPlace place;
    TLineReader lines(input, [&] { return place.text(); });
    std::vector<std::uint8_t> sequence;
    std::string_view line;
    bool inRecord = false;
    // A header directly followed by another header still adds an individual, an empty one. Before
    // the first header there is nothing to add.
    const auto finishRecord = [&] {
        if (inRecord)
            addIndividual(population, sequence, keepNames, place.name);
        sequence.clear();
    };
    place.start(1);
    while (lines.next(line)) {
        if (line.starts_with('>')) {
            // Has to run before the name is replaced, since it stores the finished record under
            // `place.name`.
            finishRecord();
            // The first header keeps number 1, which was set before the loop; each later one adds
            // 1.
            place.start(place.number + (inRecord ? 1 : 0));
            place.setName(line);
            inRecord = true;
        } else if (line.starts_with('+') && inRecord) {
            throw TInputError(place.text() + ": a FASTQ quality section in FASTA");
        } else if (inRecord) {
            appendWithoutBlanks(sequence, line);
        } else if (!isBlankLine(line)) {
            throw TInputError(place.text() + ": it starts with " + shownByte(line.front()) +
                              " where a record starts with '>'");
        }
    }
    // No header follows the last record, so the end of the input has to close it.
    finishRecord();
}

void readFastq(TDecompressedInput& input, bool keepNames, TPopulationFile& population) {
    TRecordPlace place;
    TLineReader lines(input, [&] { return place.text(); });
    std::vector<std::uint8_t> sequence;
    std::string header;
    std::string_view line;
    for (std::size_t number = 1;; ++number) {
        // Set before the read, so that an error there names the record about to start. This is the
        // one point where the input may end without an error.
        place.start(number);
        if (!nextNonBlankLine(lines, line))
            return;
        if (!line.starts_with('@'))
            throw TInputError(place.text() + ": a line starts with " + shownByte(line.front()) +
                              " where a record starts with '@'");
        place.setName(line);
        // Copied because `line` is reassigned by the reads below, and the '+' line is compared
        // with it only after the quality.
        header.assign(line.substr(1));
        sequence.clear();
        bool sequenceLines = false;
        for (;;) {
            if (!lines.next(line))
                throw TInputError(place.text() + (sequenceLines ? ": cut short after its sequence"
                                                                : ": cut short after its header"));
            if (line.starts_with('+'))
                break;
            // A line starting with '@' can be taken for the next header here because quality lines
            // are consumed by readQuality and never reach this loop.
            if (line.starts_with('@'))
                throw TInputError(place.text() + ": no '+' line and quality");
            // Blanks stay, unlike in FASTA, and count towards the length: "AC GT" needs five
            // quality characters.
            appendBytes(sequence, line);
            sequenceLines = true;
        }
        // The quality first: a '+' line cut short at the end of the file is a cut record.
        const std::string plusTitle(line.substr(1));
        readQuality(lines, sequence.size(), place);
        // The whole title has to match, not just the name: "@r1 a" with "+r1" is refused, a bare
        // "+" is accepted.
        if (!plusTitle.empty() && plusTitle != header)
            throw TInputError(place.text() + ": its '+' line names another record");
        addIndividual(population, sequence, keepNames, place.name);
    }
}

void readLines(TDecompressedInput& input, bool keepNames, TPopulationFile& population) {
    std::size_t number = 0;
    // `number` counts the lines already returned, so the line being read is one further.
    TLineReader lines(input, [&] { return "line " + std::to_string(number + 1); });
    std::string_view line;
    while (lines.next(line)) {
        ++number;
        if (isBlankLine(line))
            continue;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
        population.individuals.emplace_back(bytes, bytes + line.size());
        if (keepNames)
            population.names.push_back(std::to_string(number));
    }
}

} // namespace readers
