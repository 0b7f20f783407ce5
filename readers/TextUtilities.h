#pragma once

// The small pieces of text handling every reader shares: what a blank is, words, lines with any
// of the three line ends, and bytes and text from a file as a message shows them.

#include "InputError.h"
#include "diversity/diversity.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace readers {

// White space as every format means it: space, tab, CR, LF, vertical tab and form feed.
[[nodiscard]] constexpr bool isBlank(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n' || byte == '\v' ||
           byte == '\f';
}

[[nodiscard]] bool isBlankLine(std::string_view line);

// `text` without the blanks at either end.
[[nodiscard]] std::string_view trimmed(std::string_view text);

// Cuts the first word (up to a blank) off `text` and returns it; `text` keeps the rest, its
// leading blanks dropped.
std::string_view takeWord(std::string_view& text);

// ASCII case folding, for the formats' keywords.
[[nodiscard]] constexpr char upperCase(char byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}
[[nodiscard]] bool equalsIgnoringCase(std::string_view a, std::string_view b);
[[nodiscard]] bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

// A count of one to twelve decimal digits that is not 0; nothing for any other word.
[[nodiscard]] std::optional<std::size_t> positiveCount(std::string_view word);

// Where the first line end of `text` starts, or its size: a line ends at LF, CR LF or a CR
// alone (old Mac files), and files mix them.
[[nodiscard]] std::size_t lineEndOf(std::string_view text);
// How many bytes the line end at the front of `text` takes: 2 for CR LF, 1 for CR or LF, 0 for
// anything else.
[[nodiscard]] std::size_t lineEndSize(std::string_view text);

struct TLine {
    std::string_view text; // without its line end
    std::size_t number = 0;
};

// The lines of a whole text one at a time, numbered from 1, each without its line end. A last
// line without a line end counts; an empty text has no lines.
class TTextLines {
public:
    explicit TTextLines(std::string_view text) : rest_(text) {}
    bool next(TLine& line);

private:
    std::string_view rest_;
    std::size_t number_ = 0;
};

[[nodiscard]] std::vector<TLine> splitLines(std::string_view text);
[[nodiscard]] std::vector<TLine> nonBlankLines(std::string_view text);

void appendBytes(diversity::Individual& row, std::string_view bytes);
// `bytes` without their blanks (PHYLIP writes blocks of ten, FASTA may hold spaces).
void appendWithoutBlanks(diversity::Individual& row, std::string_view bytes);

// A byte as two hexadecimal digits in upper case, "0A", as every message shows bytes.
[[nodiscard]] std::string hexDigits(unsigned char byte);

// The most bytes of a file's text a message quotes.
inline constexpr std::size_t MOST_QUOTED_BYTES = 60;

// Text from a file as a message shows it: on one line (escaped as escapedOnOneLine does), and
// cut short with "..." after MOST_QUOTED_BYTES bytes or when the escapes grow it past 80, never
// inside a UTF-8 character. A file's data may be megabytes on one line; a message is one line
// a user reads.
[[nodiscard]] std::string shortened(std::string_view text);
// The same in single quotes.
[[nodiscard]] std::string quoted(std::string_view text);

// A byte as a message shows it: printable ASCII in quotes, anything else as "byte 0x0A".
[[nodiscard]] std::string shownByte(char byte);

// Throws a TInputError, of a malformed file unless `kind` says otherwise: "line N: why".
[[noreturn]] void failAt(std::size_t line, const std::string& why,
                         TInputErrorKind kind = TInputErrorKind::Malformed);

} // namespace readers
