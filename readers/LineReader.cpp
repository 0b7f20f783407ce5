#include "LineReader.h"

#include "PopulationReader.h"

#include <cstring>

namespace readers {

TLineReader::TLineReader(TDecompressedInput& input, std::function<std::string()> place)
    : input_(input), place_(std::move(place)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

bool TLineReader::next(std::string_view& line) {
    for (;;) {
        const auto* newline =
            static_cast<const char*>(std::memchr(buffer_.get() + scanned_, '\n', end_ - scanned_));
        if (newline == nullptr && !ended_) {
            scanned_ = end_;
            fill();
            continue;
        }
        if (newline == nullptr && begin_ == end_)
            return false;
        const std::size_t lineEnd =
            newline != nullptr ? static_cast<std::size_t>(newline - buffer_.get()) : end_;
        line = {buffer_.get() + begin_, lineEnd - begin_};
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        begin_ = scanned_ = newline != nullptr ? lineEnd + 1 : end_;
        return true;
    }
}

void TLineReader::fill() {
    // Keep the unfinished line at the front, and make room for a longer one.
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    scanned_ -= begin_;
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
        throw TInputError(place.empty() ? error.what() : place + ": " + error.what());
    }
    end_ += count;
    ended_ = count == 0;
}

} // namespace readers
