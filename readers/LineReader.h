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

    // The next line, without its line end (LF, CR LF or a CR alone, mixed as they come), or
    // nothing at the end of the input. A last line without a line end counts. The view is
    // valid until the next call.
    [[nodiscard]] bool next(std::string_view& line);

private:
    // Where the line that starts at begin_ ends: its first CR or LF at or after scanned_, or
    // end_ when what is read so far holds neither.
    std::size_t nextLineEnd();
    std::size_t offsetOf(const void* byte) const;
    // Reads more after the unfinished line, or marks the end of the input.
    void fill();

    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

    TDecompressedInput& input_;
    std::function<std::string()> place_;
    // Uninitialised, so that a small file costs no more than the bytes it has.
    std::size_t capacity_ = 1 << 16;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;
    std::size_t scanned_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
    // The next LF at or after scanned_, or NONE when there is none before lineFeedSearched_.
    std::size_t lineFeed_ = NONE;
    std::size_t lineFeedSearched_ = 0;
};

} // namespace readers
