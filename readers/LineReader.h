#pragma once

// The lines of a decompressed input, one at a time, without copying them out.

#include "DecompressedInput.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace readers {

class TLineReader {
public:
    // `place` names where the reader is ("record 3", "line 7") for an error of the input
    // itself, such as a truncated stream; it is asked only when one occurs.
    TLineReader(TDecompressedInput& input, std::function<std::string()> place);

    // The next line, without its LF and without a CR before the LF, or nothing at the end of
    // the input. A last line without LF counts. The view is valid until the next call.
    [[nodiscard]] bool next(std::string_view& line);

private:
    // Reads more after the unfinished line, or marks the end of the input.
    void fill();

    TDecompressedInput& input_;
    std::function<std::string()> place_;
    // Uninitialised, so that a small file costs no more than the bytes it has.
    std::size_t capacity_ = 1 << 16;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;
    std::size_t scanned_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
};

} // namespace readers
