#pragma once

// The bytes of one file, or of standard input, decompressed when their magic bytes name a
// compression: gzip, bzip2, xz or zstd, each stream followed by more streams of its kind or by
// zero bytes of padding, as parallel compressors and tape blocks leave them.

#include "FileSignatures.h"
#include "InputError.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace readers {

// The most bytes one file may hold once decompressed: no larger population could be counted
// in memory anyway, and a small compressed file that would unpack to more is refused early.
inline constexpr std::uint64_t MAX_INPUT_BYTES = 0x7FFF'0000;

class TRawInput;
class TDecoder;

class TDecompressedInput {
public:
    // Opens `path`, or standard input for "-". `bytesRead`, when not null, counts the bytes
    // handed out after decompression, for a progress display. Throws TInputError for a file
    // that cannot be opened or is a directory.
    TDecompressedInput(const std::string& path, std::atomic<std::uint64_t>* bytesRead);
    ~TDecompressedInput();
    TDecompressedInput(const TDecompressedInput&) = delete;
    TDecompressedInput& operator=(const TDecompressedInput&) = delete;

    [[nodiscard]] TCompression compression() const { return compression_; }

    // Copies up to `size` next bytes into `buffer` and returns how many; 0 only at the end.
    // Throws TInputError with the reason alone ("truncated gzip stream", "cannot read: ...",
    // "too large: ...") and std::bad_alloc when a decoder finds no memory.
    [[nodiscard]] std::size_t read(char* buffer, std::size_t size);

    // The next bytes without consuming them: at least `size` of them unless the input ends
    // first, or fails, which read() reports once it reaches that place. Valid until the next
    // call.
    [[nodiscard]] std::string_view peek(std::size_t size);
    // Drops `count` bytes that peek() has shown.
    void skip(std::size_t count);

private:
    std::size_t decode(char* buffer, std::size_t size);

    std::unique_ptr<TRawInput> raw_;
    TCompression compression_ = TCompression::None;
    std::unique_ptr<TDecoder> decoder_;
    std::string peeked_;
    std::size_t peekedAt_ = 0;
    std::optional<TInputError> deferredError_;
    std::uint64_t total_ = 0;
    std::atomic<std::uint64_t>* bytesRead_ = nullptr;
};

// Everything that is left of `input`, for formats that read a whole file at once.
[[nodiscard]] std::string readWholeText(TDecompressedInput& input);

} // namespace readers
