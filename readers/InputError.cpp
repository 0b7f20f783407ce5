/*
 * Escapes text in one pass, byte by byte, into a new string.
 */
#include "InputError.h"

#include "TextUtilities.h"

namespace readers {

std::string escapedOnOneLine(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char byte : text) {
        // Unsigned, since a signed char from 0x80 up is negative and would pass the `< 0x20` test,
        // escaping UTF-8 letters.
        const auto value = static_cast<unsigned char>(byte);
        // Escaping the backslash itself keeps a literal `\t` in the text distinct from a tab.
        if (byte == '\\')
            escaped += "\\\\";
        else if (byte == '\t')
            escaped += "\\t";
        else if (byte == '\n')
            escaped += "\\n";
        else if (byte == '\r')
            escaped += "\\r";
        else if (value < 0x20 || value == 0x7F)
            escaped += "\\x" + hexDigits(value);
        else
            escaped += byte;
    }
    return escaped;
}

} // namespace readers
