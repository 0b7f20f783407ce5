#pragma once

// What every reader throws for a file it cannot read, and how text from a file is shown in
// the one line that says why.

#include <stdexcept>
#include <string>
#include <string_view>

namespace readers {

// What kind of fault kept a file from giving a population, for callers that answer each kind
// otherwise (the module raises OSError for the first two, ValueError for the others).
enum class TInputErrorKind {
    // The file cannot be opened or read: missing, a directory, not permitted, an I/O error.
    CannotOpen,
    // Its compressed data is corrupt, cut short, or followed by other data.
    CannotDecompress,
    // Its content is not what its format says, or holds no individual.
    Malformed,
    // It is something the readers do not take: a binary format, a layout of a format they do
    // not read, more bytes than they hold.
    UnsupportedFormat,
};

// Why a file gave no population, in one line that names the record or line where there is
// one ("record 3 (seq7): ..."), but not the file: the caller knows which file it read.
class TInputError : public std::runtime_error {
public:
    TInputError(TInputErrorKind kind, const std::string& why)
        : std::runtime_error(why), kind_(kind) {}
    // A malformed file.
    explicit TInputError(const std::string& why) : TInputError(TInputErrorKind::Malformed, why) {}

    [[nodiscard]] TInputErrorKind kind() const { return kind_; }

private:
    TInputErrorKind kind_;
};

// Text from a file or a file's name as a message or a row shows it, on one line and without
// tabs: a backslash, tab, newline and CR become \\, \t, \n and \r, any other control byte
// \xHH. Every other byte stays as it is.
[[nodiscard]] std::string escapedOnOneLine(std::string_view text);

} // namespace readers
