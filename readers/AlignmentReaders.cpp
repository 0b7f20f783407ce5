#include "AlignmentReaders.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace readers {
namespace {

// --- Lines and words -----------------------------------------------------------------------------

bool isSpace(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n' || byte == '\v' ||
           byte == '\f';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isBlankLine(std::string_view line) {
    return std::all_of(line.begin(), line.end(), isSpace);
}

// Cuts the first word (up to white space) off `text` and returns it; `text` keeps the rest,
// its leading white space dropped.
std::string_view takeWord(std::string_view& text) {
    text = trimmed(text);
    const auto end = std::find_if(text.begin(), text.end(), isSpace);
    const std::string_view word(text.data(), static_cast<std::size_t>(end - text.begin()));
    text.remove_prefix(word.size());
    text = trimmed(text);
    return word;
}

char upperCase(char byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

// The keywords of the formats are ASCII and case-insensitive.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return upperCase(x) == upperCase(y);
           });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

struct TLine {
    std::string_view text; // without its line end
    std::size_t number = 0;
};

// The file's lines in order, numbered from 1, with the CR of a CR LF line end dropped.
std::vector<TLine> splitLines(std::string_view text) {
    std::vector<TLine> lines;
    std::size_t number = 1;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back({line, number++});
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

std::vector<TLine> nonBlankLines(std::string_view text) {
    std::vector<TLine> lines = splitLines(text);
    std::erase_if(lines, [](const TLine& line) { return isBlankLine(line.text); });
    return lines;
}

[[noreturn]] void failAt(std::size_t line, const std::string& why) {
    throw TInputError("line " + std::to_string(line) + ": " + why);
}

// Text from the file as a message quotes it: on one line, and cut short, since a quoted NEXUS
// word may run over many lines.
std::string quoted(std::string_view text) {
    constexpr std::size_t longest = 60;
    std::string_view shown = text.substr(0, longest);
    // Cut before a character, never inside one of UTF-8's.
    while (shown.size() < text.size() && !shown.empty() &&
           (static_cast<unsigned char>(text[shown.size()]) & 0xC0) == 0x80)
        shown.remove_suffix(1);
    return "'" + escapedOnOneLine(shown) + (shown.size() < text.size() ? "...'" : "'");
}

void appendBytes(diversity::Individual& row, std::string_view bytes) {
    row.insert(row.end(), bytes.begin(), bytes.end());
}

// A row's bytes with the white space inside them dropped (PHYLIP writes blocks of ten).
void appendWithoutSpaces(diversity::Individual& row, std::string_view bytes) {
    for (const char byte : bytes)
        if (!isSpace(byte))
            row.push_back(static_cast<std::uint8_t>(byte));
}

// Rows gathered by name, in the order their names first appear.
class TNamedRows {
public:
    // The row of `name`, added at the end if the name is new.
    diversity::Individual& row(std::string_view name) {
        const auto [found, added] = index_.try_emplace(std::string(name), file_.names.size());
        if (added) {
            file_.names.emplace_back(name);
            file_.individuals.emplace_back();
        }
        return file_.individuals[found->second];
    }
    bool contains(std::string_view name) const { return index_.contains(std::string(name)); }
    std::size_t size() const { return file_.names.size(); }
    const std::string& nameAt(std::size_t position) const { return file_.names[position]; }
    TPopulationFile& file() { return file_; }

private:
    TPopulationFile file_;
    std::unordered_map<std::string, std::size_t> index_;
};

// --- PHYLIP
// ----------------------------------------------------------------------------------------

struct TPhylipCounts {
    std::size_t taxa = 0;
    std::size_t sites = 0;
};

std::optional<std::size_t> positiveCount(std::string_view word) {
    if (word.empty() || word.size() > 12 ||
        !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::size_t count = std::stoull(std::string(word));
    return count > 0 ? std::optional(count) : std::nullopt;
}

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
                appendWithoutSpaces(file_.individuals[taxon], lines_[i].text);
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
                appendWithoutSpaces(file_.individuals[taxon], lines_[next++].text);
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
        appendWithoutSpaces(file_.individuals.back(), sequence);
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

// --- Clustal -------------------------------------------------------------------------------------

constexpr std::array<std::string_view, 5> CLUSTAL_BANNERS = {"CLUSTAL", "MUSCLE", "PROBCONS",
                                                             "MSAPROBS", "Kalign"};

bool isClustalBanner(std::string_view line) {
    const std::string_view first = takeWord(line);
    return std::any_of(CLUSTAL_BANNERS.begin(), CLUSTAL_BANNERS.end(),
                       [&](std::string_view banner) { return first == banner; });
}

// Checks that a block held every sequence of the first block; `found` is how many it held.
void requireWholeBlock(std::size_t found, const TNamedRows& rows, std::size_t line) {
    if (found != 0 && found != rows.size())
        failAt(line, "this block holds " + std::to_string(found) + " of the " +
                         std::to_string(rows.size()) + " sequences of the first block");
}

// Checks that `name`, the sequence at `position` of its block, may stand there: once in the
// first block, and in every later block where it stood in the first.
void requireInBlockOrder(std::string_view name, std::size_t position, bool firstBlock,
                         const TNamedRows& rows, std::size_t line) {
    if (firstBlock) {
        if (rows.contains(name))
            failAt(line, "sequence " + quoted(name) + " appears twice in one block");
        return;
    }
    if (position >= rows.size())
        failAt(line, "sequence " + quoted(name) +
                         " where the end of the block comes next, as in the first block");
    if (rows.nameAt(position) != name)
        failAt(line, "sequence " + quoted(name) + " where " + quoted(rows.nameAt(position)) +
                         " comes next, as in the first block");
}

// --- NEXUS
// -----------------------------------------------------------------------------------------

// Walks through NEXUS text, skipping comments ("[...]", nested) and counting lines.
class TNexusCursor {
public:
    explicit TNexusCursor(std::string_view text) : text_(text) {}

    // At the end of a file whose last line ends in a line end, the last line, not the empty
    // one after it.
    std::size_t line() const {
        return atEnd() && !text_.empty() && text_.back() == '\n' ? line_ - 1 : line_;
    }
    bool atEnd() const { return at_ >= text_.size(); }
    char peek() const { return text_[at_]; }
    bool atLineEnd() const { return atEnd() || peek() == '\n'; }

    char take() {
        const char byte = text_[at_++];
        if (byte == '\n')
            ++line_;
        return byte;
    }

    // Skips white space and comments; with `withinLine`, stops before a line end (a comment
    // that spans lines is still skipped whole).
    void skipSpace(bool withinLine = false) {
        while (!atEnd()) {
            if (peek() == '[')
                skipComment();
            else if (isSpace(peek()) && !(withinLine && peek() == '\n'))
                take();
            else
                return;
        }
    }

    // The next token: a quoted word ('...' with '' for a quote, or "..."), one of = ; , or a
    // run of other bytes up to white space, a comment or one of those. Empty at the end.
    // Unquoted, an underscore stands for a blank, as NEXUS writes names.
    std::string token() {
        skipSpace();
        if (atEnd())
            return {};
        if (peek() == '\'' || peek() == '"')
            return quotedWord();
        if (isPunctuation(peek()))
            return std::string(1, take());
        std::string word;
        while (!atEnd() && !isSpace(peek()) && peek() != '[' && !isPunctuation(peek())) {
            const char byte = take();
            word.push_back(byte == '_' ? ' ' : byte);
        }
        return word;
    }

    // The tokens of the current command up to its ';', which is consumed.
    std::vector<std::string> command() {
        std::vector<std::string> tokens;
        for (std::string next = token(); next != ";"; next = token()) {
            if (next.empty())
                failAt(line(), "the file ends inside a command; a ';' ends every command");
            tokens.push_back(std::move(next));
        }
        return tokens;
    }

private:
    static bool isPunctuation(char byte) { return byte == '=' || byte == ';' || byte == ','; }

    void skipComment() {
        const std::size_t opened = line_;
        int depth = 0;
        do {
            if (atEnd())
                failAt(opened, "a comment '[' that is never closed by ']'");
            const char byte = take();
            depth += byte == '[' ? 1 : byte == ']' ? -1 : 0;
        } while (depth > 0);
    }

    std::string quotedWord() {
        const std::size_t opened = line_;
        const char quote = take();
        std::string word;
        for (;;) {
            if (atEnd())
                failAt(opened, "a quoted word that is never closed");
            const char byte = take();
            if (byte == quote && (atEnd() || peek() != quote))
                return word;
            if (byte == quote)
                take();
            word.push_back(byte);
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

// IUPAC codes by the set of nucleotides they stand for (A 1, C 2, G 4, T or U 8).
constexpr std::string_view IUPAC_BY_SET = "?ACMGRSVTWYHKDBN";

struct TNexusFormat {
    bool interleaved = false;
    bool nucleotides = false;
    bool continuous = false;
    std::optional<char> matchChar;
    char missing = '?';
};

struct TNexusMatrixShape {
    std::optional<std::size_t> taxa;
    std::optional<std::size_t> characters;
};

// Reads NEXUS commands of the form KEY=value or KEY, case-insensitively.
class TNexusSettings {
public:
    explicit TNexusSettings(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}

    // The value of KEY=value, or nothing; "" for a KEY alone.
    std::optional<std::string> value(std::string_view key) const {
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            if (!equalsIgnoringCase(tokens_[i], key))
                continue;
            if (i + 2 < tokens_.size() && tokens_[i + 1] == "=")
                return tokens_[i + 2];
            return std::string();
        }
        return std::nullopt;
    }

    std::optional<std::size_t> count(std::string_view key, std::size_t line) const {
        const std::optional<std::string> text = value(key);
        if (!text)
            return std::nullopt;
        const std::optional<std::size_t> number = positiveCount(*text);
        if (!number)
            failAt(line, std::string(key) + " is " + quoted(*text) + "; expected a positive count");
        return number;
    }

    std::optional<char> symbol(std::string_view key, std::size_t line) const {
        const std::optional<std::string> text = value(key);
        if (!text)
            return std::nullopt;
        if (text->size() != 1)
            failAt(line, std::string(key) + " is " + quoted(*text) + "; expected one character");
        return text->front();
    }

private:
    std::vector<std::string> tokens_;
};

TNexusFormat nexusFormat(const TNexusSettings& settings, std::size_t line) {
    TNexusFormat format;
    const std::string type = settings.value("DATATYPE").value_or("STANDARD");
    format.nucleotides = equalsIgnoringCase(type, "DNA") || equalsIgnoringCase(type, "RNA") ||
                         equalsIgnoringCase(type, "NUCLEOTIDE");
    format.continuous = equalsIgnoringCase(type, "CONTINUOUS");
    const std::optional<std::string> interleave = settings.value("INTERLEAVE");
    format.interleaved = interleave && !equalsIgnoringCase(*interleave, "NO");
    format.matchChar = settings.symbol("MATCHCHAR", line);
    format.missing = settings.symbol("MISSING", line).value_or('?');
    if (settings.value("TRANSPOSE") && !format.continuous)
        failAt(line, "a TRANSPOSE'd matrix (characters as rows) cannot be read; write the "
                     "taxa as rows");
    if (settings.value("TOKENS") && !format.continuous)
        failAt(line, "a matrix of TOKENS (states of several characters) cannot be read; a "
                     "position holds one byte");
    return format;
}

class TNexusMatrixReader {
public:
    TNexusMatrixReader(TNexusCursor& cursor, const TNexusFormat& format,
                       const TNexusMatrixShape& shape)
        : cursor_(cursor), format_(format), shape_(shape) {}

    TPopulationFile read() {
        if (!shape_.characters)
            failAt(cursor_.line(), "MATRIX comes before DIMENSIONS NCHAR, which it needs");
        for (cursor_.skipSpace(); !cursor_.atEnd() && cursor_.peek() != ';'; cursor_.skipSpace())
            format_.interleaved ? readInterleavedLine() : readWholeRow();
        if (cursor_.atEnd())
            failAt(cursor_.line(), "the file ends inside the MATRIX; a ';' ends it");
        cursor_.take();
        checkShape();
        replaceMatchChars();
        return std::move(rows_.file());
    }

private:
    diversity::Individual& rowOf(const std::string& name) {
        if (shape_.taxa && !rows_.contains(name) && rows_.size() == *shape_.taxa)
            failAt(cursor_.line(), "taxon " + quoted(name) + " is one more than the NTAX=" +
                                       std::to_string(*shape_.taxa) + " of DIMENSIONS");
        return rows_.row(name);
    }

    std::string name() {
        const std::string name = cursor_.token();
        if (name == "," || name == "=")
            failAt(cursor_.line(), quoted(name) + " where a taxon's name was expected");
        return name;
    }

    // One taxon's name and its characters, over as many lines as they take, up to NCHAR.
    void readWholeRow() {
        const std::string taxon = name();
        diversity::Individual& row = rowOf(taxon);
        if (!row.empty())
            failAt(cursor_.line(), "taxon " + quoted(taxon) +
                                       " appears twice in a MATRIX "
                                       "that is not INTERLEAVE");
        while (row.size() < *shape_.characters) {
            cursor_.skipSpace();
            if (cursor_.atEnd() || cursor_.peek() == ';')
                failAt(cursor_.line(),
                       "taxon " + quoted(taxon) + " has " + std::to_string(row.size()) +
                           " of the NCHAR=" + std::to_string(*shape_.characters) + " characters");
            row.push_back(character());
        }
    }

    // A name and the characters after it on the same line, which continue that taxon's row.
    void readInterleavedLine() {
        diversity::Individual& row = rowOf(name());
        for (cursor_.skipSpace(true); !cursor_.atLineEnd() && cursor_.peek() != ';';
             cursor_.skipSpace(true))
            row.push_back(character());
    }

    // One position: a byte, or a set of states in ( ) or { } that stands for one.
    std::uint8_t character() {
        const char byte = cursor_.take();
        if (byte != '(' && byte != '{')
            return static_cast<std::uint8_t>(byte);
        const char close = byte == '(' ? ')' : '}';
        const std::size_t opened = cursor_.line();
        unsigned set = 0;
        bool onlyNucleotides = true;
        for (;;) {
            if (cursor_.atEnd() || cursor_.peek() == ';')
                failAt(opened, std::string("a set of states '") + byte + "' never closed by '" +
                                   close + "'");
            const char state = upperCase(cursor_.take());
            if (state == close)
                break;
            if (isSpace(state) || state == ',')
                continue;
            const std::size_t bit = std::string_view("ACGT").find(state == 'U' ? 'T' : state);
            if (bit == std::string_view::npos)
                onlyNucleotides = false;
            else
                set |= 1U << bit;
        }
        if (format_.nucleotides && onlyNucleotides && set != 0)
            return static_cast<std::uint8_t>(IUPAC_BY_SET[set]);
        return static_cast<std::uint8_t>(format_.missing);
    }

    void checkShape() {
        const TPopulationFile& file = rows_.file();
        if (file.names.empty())
            failAt(cursor_.line(), "the MATRIX holds no taxa");
        if (shape_.taxa && file.names.size() != *shape_.taxa)
            failAt(cursor_.line(), "the MATRIX holds " + std::to_string(file.names.size()) +
                                       " of the NTAX=" + std::to_string(*shape_.taxa) + " taxa");
        for (std::size_t i = 0; i < file.names.size(); ++i)
            if (file.individuals[i].size() != *shape_.characters)
                failAt(cursor_.line(),
                       "taxon " + quoted(file.names[i]) + " has " +
                           std::to_string(file.individuals[i].size()) +
                           " characters where NCHAR=" + std::to_string(*shape_.characters));
    }

    // The MATCHCHAR means "the same as the first taxon here".
    void replaceMatchChars() {
        if (!format_.matchChar)
            return;
        auto& rows = rows_.file().individuals;
        const auto match = static_cast<std::uint8_t>(*format_.matchChar);
        for (std::size_t i = 1; i < rows.size(); ++i)
            for (std::size_t at = 0; at < rows[i].size(); ++at)
                if (rows[i][at] == match)
                    rows[i][at] = rows[0][at];
    }

    TNexusCursor& cursor_;
    TNexusFormat format_;
    TNexusMatrixShape shape_;
    TNamedRows rows_;
};

bool isBlockEnd(const std::string& token) {
    return equalsIgnoringCase(token, "END") || equalsIgnoringCase(token, "ENDBLOCK");
}

// The name of the next command, past empty commands; fails at the end of the file, inside a
// block.
std::string nextCommandName(TNexusCursor& cursor) {
    for (;;) {
        std::string name = cursor.token();
        if (name.empty())
            failAt(cursor.line(), "the file ends inside a block; END; closes every block");
        if (name != ";")
            return name;
    }
}

// A block of no interest here (TREES, SETS, a program's own), skipped command by command so
// that an "END" inside a quoted name or a comment does not end it.
void skipNexusBlock(TNexusCursor& cursor) {
    for (std::string name = nextCommandName(cursor); !isBlockEnd(name);
         name = nextCommandName(cursor))
        cursor.command();
    cursor.command();
}

// Reads the commands of one block up to its END; returns its matrix if the block holds one of
// characters (not continuous data). `taxa` is NTAX from a TAXA block before it, if any.
std::optional<TPopulationFile> readNexusBlock(TNexusCursor& cursor, bool holdsCharacters,
                                              std::optional<std::size_t>& taxa) {
    std::optional<TPopulationFile> matrix;
    TNexusMatrixShape shape{taxa, std::nullopt};
    TNexusFormat format;
    for (;;) {
        const std::string name = nextCommandName(cursor);
        if (isBlockEnd(name)) {
            cursor.command();
            return matrix;
        }
        const std::size_t line = cursor.line();
        if (holdsCharacters && equalsIgnoringCase(name, "MATRIX") && !format.continuous) {
            matrix = TNexusMatrixReader(cursor, format, shape).read();
            continue;
        }
        const TNexusSettings settings(cursor.command());
        if (equalsIgnoringCase(name, "DIMENSIONS")) {
            if (const std::optional<std::size_t> count = settings.count("NTAX", line))
                shape.taxa = count;
            shape.characters = settings.count("NCHAR", line);
            if (!holdsCharacters)
                taxa = shape.taxa;
        } else if (holdsCharacters && equalsIgnoringCase(name, "FORMAT")) {
            format = nexusFormat(settings, line);
        }
    }
}

} // namespace

std::optional<TInputFormat> alignmentFormatOf(std::string_view firstLine) {
    const std::string_view line = trimmed(firstLine);
    if (startsWithIgnoringCase(line, "#NEXUS"))
        return TInputFormat::Nexus;
    if (line.starts_with("# STOCKHOLM"))
        return TInputFormat::Stockholm;
    if (isClustalBanner(line))
        return TInputFormat::Clustal;
    if (phylipCounts(line))
        return TInputFormat::Phylip;
    return std::nullopt;
}

TPopulationFile readAlignment(TInputFormat format, std::string_view text, bool guessed) {
    switch (format) {
    case TInputFormat::Phylip:
        try {
            return readPhylip(text);
        } catch (const TInputError& error) {
            if (!guessed)
                throw;
            throw TInputError(std::string(error.what()) +
                              " (read as PHYLIP, since the first line holds two counts)");
        }
    case TInputFormat::Clustal:
        return readClustal(text);
    case TInputFormat::Stockholm:
        return readStockholm(text);
    case TInputFormat::Nexus:
        return readNexus(text);
    default:
        throw std::invalid_argument("readAlignment: not an alignment format");
    }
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

TPopulationFile readClustal(std::string_view text) {
    const std::vector<TLine> lines = splitLines(text);
    auto line = std::find_if(lines.begin(), lines.end(),
                             [](const TLine& each) { return !isBlankLine(each.text); });
    if (line == lines.end())
        throw TInputError("no individuals");
    if (!isClustalBanner(line->text))
        failAt(line->number, "not Clustal: the first line is " + quoted(trimmed(line->text)) +
                                 " where Clustal has a banner such as 'CLUSTAL W (1.83) "
                                 "multiple sequence alignment'");
    TNamedRows rows;
    std::size_t inBlock = 0;
    std::size_t blocks = 0;
    for (++line; line != lines.end(); ++line) {
        if (isBlankLine(line->text)) {
            requireWholeBlock(blocks == 0 ? 0 : inBlock, rows, line->number);
            blocks += inBlock != 0 ? 1 : 0;
            inBlock = 0;
            continue;
        }
        if (isSpace(line->text.front()))
            continue; // the consensus line under a block
        std::string_view rest = line->text;
        const std::string_view name = takeWord(rest);
        const std::string_view sequence = takeWord(rest);
        const std::string_view count = takeWord(rest);
        if (sequence.empty() || !rest.empty() || (!count.empty() && !positiveCount(count)))
            failAt(line->number, "expected a name, its sequence and optionally a count; got " +
                                     quoted(trimmed(line->text)));
        requireInBlockOrder(name, inBlock, blocks == 0, rows, line->number);
        appendBytes(rows.row(name), sequence);
        ++inBlock;
    }
    if (blocks > 0)
        requireWholeBlock(inBlock, rows, lines.back().number);
    if (rows.size() == 0)
        throw TInputError("no individuals");
    return std::move(rows.file());
}

TPopulationFile readStockholm(std::string_view text) {
    const std::vector<TLine> lines = nonBlankLines(text);
    if (lines.empty())
        throw TInputError("no individuals");
    if (!trimmed(lines.front().text).starts_with("# STOCKHOLM"))
        failAt(lines.front().number, "not Stockholm: the first line is " +
                                         quoted(trimmed(lines.front().text)) +
                                         " where Stockholm has '# STOCKHOLM 1.0'");
    TNamedRows rows;
    for (auto line = lines.begin() + 1; line != lines.end(); ++line) {
        const std::string_view content = trimmed(line->text);
        if (content == "//") {
            if (line + 1 != lines.end())
                failAt((line + 1)->number, "a second alignment after '//'; a file holds one "
                                           "population, so split it into one file per "
                                           "alignment");
            if (rows.size() == 0)
                throw TInputError("no individuals");
            return std::move(rows.file());
        }
        if (content.starts_with('#'))
            continue; // markup: #=GF, #=GS, #=GR, #=GC
        std::string_view rest = content;
        const std::string_view name = takeWord(rest);
        const std::string_view sequence = takeWord(rest);
        if (sequence.empty() || !rest.empty())
            failAt(line->number, "expected a name and its sequence; got " + quoted(content));
        appendBytes(rows.row(name), sequence);
    }
    failAt(lines.back().number, "the file ends without the '//' line that closes an alignment");
}

TPopulationFile readNexus(std::string_view text) {
    TNexusCursor cursor(text);
    const std::string first = cursor.token();
    if (first.empty())
        throw TInputError("no individuals");
    if (!equalsIgnoringCase(first, "#NEXUS"))
        failAt(cursor.line(), "not NEXUS: it starts with " + quoted(first) +
                                  " where NEXUS has "
                                  "'#NEXUS'");
    std::optional<std::size_t> taxa;
    for (std::string token = cursor.token(); !token.empty(); token = cursor.token()) {
        if (token == ";")
            continue;
        if (!equalsIgnoringCase(token, "BEGIN")) {
            cursor.command(); // a command outside any block; nothing of ours
            continue;
        }
        const std::vector<std::string> block = cursor.command();
        const std::string name = block.empty() ? std::string() : block.front();
        const bool holdsCharacters =
            equalsIgnoringCase(name, "DATA") || equalsIgnoringCase(name, "CHARACTERS");
        if (!holdsCharacters && !equalsIgnoringCase(name, "TAXA")) {
            skipNexusBlock(cursor);
            continue;
        }
        if (std::optional<TPopulationFile> matrix = readNexusBlock(cursor, holdsCharacters, taxa))
            return std::move(*matrix);
    }
    failAt(cursor.line(), "no DATA or CHARACTERS block with a MATRIX of characters");
}

} // namespace readers
