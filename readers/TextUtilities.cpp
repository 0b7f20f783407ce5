/*
 * Cuts text into lines, words and counts, and builds the one-line error texts that readers throw.
 * Splitting into lines rests on one pair of helpers, one finding where a line ends and one
 * measuring the line end there, so LF, CR LF and a lone CR count alike. Trimming and word taking
 * return views into the caller's bytes, which must outlive them. Quoted file content goes through
 * shortening and escaping first, which keeps a message short and on one line.
 */
#include "TextUtilities.h"

#include <algorithm>

namespace readers {

bool isBlankLine(std::string_view line) {
    return std::all_of(line.begin(), line.end(), isBlank);
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Trimming the remainder too lets callers loop until `text` is empty: "5 855 I" gives "5" and
// leaves "855 I". Blank text gives an empty word.
std::string_view takeWord(std::string_view& text) {
    text = trimmed(text);
    const auto end = std::find_if(text.begin(), text.end(), isBlank);
    const std::string_view word(text.data(), static_cast<std::size_t>(end - text.begin()));
    text.remove_prefix(word.size());
    text = trimmed(text);
    return word;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return upperCase(x) == upperCase(y);
           });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::optional<std::size_t> positiveCount(std::string_view word) {
    // At most 12 digits reach std::stoull, so it cannot throw for overflow; a sign or an empty
    // word is refused here, and zero below.
    if (word.empty() || word.size() > 12 ||
        !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::size_t count = std::stoull(std::string(word));
    return count > 0 ? std::optional(count) : std::nullopt;
}

std::size_t lineEndOf(std::string_view text) {
    return std::min(text.find_first_of("\r\n"), text.size());
}

std::size_t lineEndSize(std::string_view text) {
    // CR LF must be tested first, or its LF would count as another, empty line and shift later
    // line numbers.
    if (text.starts_with("\r\n"))
        return 2;
    return text.starts_with('\r') || text.starts_with('\n') ? 1 : 0;
}

bool TTextLines::next(TLine& line) {
    // Text that ends with a line end gives no extra empty line: "a\n" is one line, "a\n\nb" is
    // three.
    if (rest_.empty())
        return false;
    const std::size_t end = lineEndOf(rest_);
    line = {rest_.substr(0, end), ++number_};
    rest_.remove_prefix(end);
    rest_.remove_prefix(lineEndSize(rest_));
    return true;
}

std::vector<TLine> splitLines(std::string_view text) {
    std::vector<TLine> lines;
    TTextLines reader(text);
    for (TLine line; reader.next(line);)
        lines.push_back(line);
    return lines;
}

std::vector<TLine> nonBlankLines(std::string_view text) {
    std::vector<TLine> lines = splitLines(text);
    // Lines are numbered before the blank ones go, so messages still name the line in the file.
    std::erase_if(lines, [](const TLine& line) { return isBlankLine(line.text); });
    return lines;
}

void appendBytes(diversity::Individual& row, std::string_view bytes) {
    row.insert(row.end(), bytes.begin(), bytes.end());
}

void appendWithoutBlanks(diversity::Individual& row, std::string_view bytes) {
    // Only the bytes added from here on are searched for blanks; what the row already held stays
    // untouched.
    const std::size_t start = row.size();
    appendBytes(row, bytes);
    // Most lines have no blank and are copied whole.
    if (std::any_of(bytes.begin(), bytes.end(), isBlank))
        row.erase(
            std::remove_if(row.begin() + static_cast<std::ptrdiff_t>(start), row.end(),
                           [](std::uint8_t byte) { return isBlank(static_cast<char>(byte)); }),
            row.end());
}

std::string hexDigits(unsigned char byte) {
    constexpr const char* DIGITS = "0123456789ABCDEF";
    return {DIGITS[byte >> 4], DIGITS[byte & 0xF]};
}

std::string shortened(std::string_view text) {
    constexpr std::size_t longestEscaped = 80;
    std::string_view shown = text.substr(0, MOST_QUOTED_BYTES);
    // True when the first byte left out is a UTF-8 continuation byte, so the cut would split a
    // character.
    const auto cutInsideCharacter = [&] {
        return shown.size() < text.size() && !shown.empty() &&
               (static_cast<unsigned char>(text[shown.size()]) & 0xC0) == 0x80;
    };
    std::string escaped;
    for (;;) {
        while (cutInsideCharacter())
            shown.remove_suffix(1);
        // Escaping can lengthen the text, so the limit is checked afterwards: 100 escaped bytes
        // are 20 over, and 5 source bytes are dropped before the next try. Dropping at least one
        // makes the loop end.
        escaped = escapedOnOneLine(shown);
        if (escaped.size() <= longestEscaped)
            break;
        // Control bytes escape to four bytes each: show fewer of them.
        shown.remove_suffix(std::max<std::size_t>(1, (escaped.size() - longestEscaped) / 4));
    }
    return escaped + (shown.size() < text.size() ? "..." : "");
}

std::string quoted(std::string_view text) {
    std::string result(1, '\'');
    result += shortened(text);
    result += '\'';
    return result;
}

std::string shownByte(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    // A space, control bytes and bytes from 0x7F up are shown in hex, a space as "byte 0x20".
    if (value > ' ' && value < 0x7F)
        return std::string("'") + byte + "'";
    return "byte 0x" + hexDigits(value);
}

void failAt(std::size_t line, const std::string& why, TInputErrorKind kind) {
    throw TInputError(kind, "line " + std::to_string(line) + ": " + why);
}

} // namespace readers
