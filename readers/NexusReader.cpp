#include "NexusReader.h"

#include "AlignmentRows.h"
#include "TextUtilities.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace readers {
namespace {

// Walks through NEXUS text, skipping comments ("[...]", nested) and counting lines.
class TNexusCursor {
public:
    explicit TNexusCursor(std::string_view text) : text_(text) {}

    // At the end of a file whose last line ends in a line end, the last line, not the empty
    // one after it.
    std::size_t line() const {
        return atEnd() && !text_.empty() && isLineEnd(text_.back()) ? line_ - 1 : line_;
    }
    bool atEnd() const { return at_ >= text_.size(); }
    char peek() const { return text_[at_]; }
    bool atLineEnd() const { return atEnd() || isLineEnd(peek()); }

    // Takes the next byte; a CR, an LF, or the LF of a CR LF ends a line.
    char take() {
        const char byte = text_[at_++];
        if (byte == '\r' || (byte == '\n' && !(at_ >= 2 && text_[at_ - 2] == '\r')))
            ++line_;
        return byte;
    }

    // Skips white space and comments; with `withinLine`, stops before a line end (a comment
    // that spans lines is still skipped whole).
    void skipSpace(bool withinLine = false) {
        while (!atEnd()) {
            if (peek() == '[')
                skipComment();
            else if (isBlank(peek()) && !(withinLine && isLineEnd(peek())))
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
        while (!atEnd() && !isBlank(peek()) && peek() != '[' && !isPunctuation(peek())) {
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
    static bool isLineEnd(char byte) { return byte == '\n' || byte == '\r'; }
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
        failAt(line,
               "a TRANSPOSE'd matrix (characters as rows) cannot be read; write the taxa as rows",
               TInputErrorKind::UnsupportedFormat);
    if (settings.value("TOKENS") && !format.continuous)
        failAt(line,
               "a matrix of TOKENS (states of several characters) cannot be read; a position "
               "holds one byte",
               TInputErrorKind::UnsupportedFormat);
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
            if (isBlank(state) || state == ',')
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

bool isNexusHeader(std::string_view line) {
    return startsWithIgnoringCase(trimmed(line), "#NEXUS");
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
