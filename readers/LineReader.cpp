#include "LineReader.h"

#include "InputError.h"

#include <algorithm>
#include <cstring>

namespace readers {

TLineReader::TLineReader(TDecompressedInput& input, std::function<std::string()> place)
    : input_(input), place_(std::move(place)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

bool TLineReader::next(std::string_view& line) {
    for (;;) {
        const std::size_t lineEnd = nextLineEnd();
        if (lineEnd == end_ && !ended_) {
            scanned_ = end_;
            fill();
            continue;
        }
        if (lineEnd == end_ && begin_ == end_)
            return false;
        std::size_t after = std::min(lineEnd + 1, end_);
        if (lineEnd < end_ && buffer_[lineEnd] == '\r') {
            // A CR at the end of what is read so far may be the first half of a CR LF.
            if (after == end_ && !ended_) {
                scanned_ = lineEnd;
                fill();
                continue;
            }
            if (after < end_ && buffer_[after] == '\n')
                ++after;
        }
        line = {buffer_.get() + begin_, lineEnd - begin_};
        begin_ = scanned_ = after;
        return true;
    }
}

std::size_t TLineReader::nextLineEnd() {
    // The next LF is remembered, so that a file of CR line ends is not searched to its end
    // for an LF at every line.
    if (lineFeed_ == NONE || lineFeed_ < scanned_) {
        const std::size_t from = std::max(scanned_, lineFeedSearched_);
        const void* found = std::memchr(buffer_.get() + from, '\n', end_ - from);
        lineFeed_ = found != nullptr ? offsetOf(found) : NONE;
        lineFeedSearched_ = found != nullptr ? lineFeed_ + 1 : end_;
    }
    const std::size_t limit = lineFeed_ == NONE ? end_ : lineFeed_;
    const void* carriageReturn = std::memchr(buffer_.get() + scanned_, '\r', limit - scanned_);
    return carriageReturn != nullptr ? offsetOf(carriageReturn) : limit;
}

std::size_t TLineReader::offsetOf(const void* byte) const {
    return static_cast<std::size_t>(static_cast<const char*>(byte) - buffer_.get());
}

void TLineReader::fill() {
    // Keep the unfinished line at the front, and make room for a longer one.
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    scanned_ -= begin_;
    lineFeed_ = lineFeed_ != NONE && lineFeed_ >= begin_ ? lineFeed_ - begin_ : NONE;
    lineFeedSearched_ = lineFeedSearched_ >= begin_ ? lineFeedSearched_ - begin_ : 0;
    begin_ = 0;
    if (end_ == capacity_) {
        auto larger = std::make_unique_for_overwrite<char[]>(2 * capacity_);
        std::memcpy(larger.get(), buffer_.get(), end_);
        buffer_ = std::move(larger);
        capacity_ *= 2;
    }
    std::size_t count = 0;
    try {
        count = input_.read(buffer_.get() + end_, capacity_ - end_);
    } catch (const TInputError& error) {
        const std::string place = place_();
        throw TInputError(error.kind(), place.empty() ? error.what() : place + ": " + error.what());
    }
    end_ += count;
    ended_ = count == 0;
}

} // namespace readers
