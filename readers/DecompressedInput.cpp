#include "DecompressedInput.h"

#include "InputError.h"

#include <algorithm>
#include <bzlib.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <lzma.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

namespace readers {

// The undecoded bytes of a file, read in large blocks; a decoder takes what it uses.
class TRawInput {
public:
    explicit TRawInput(int fd) : fd_(fd), buffer_(std::make_unique_for_overwrite<char[]>(SIZE)) {}
    ~TRawInput() { close(fd_); }
    TRawInput(const TRawInput&) = delete;
    TRawInput& operator=(const TRawInput&) = delete;

    // The bytes read and not yet taken, read anew when there are none; empty only at the end.
    std::string_view available() {
        if (begin_ == end_ && !ended_) {
            begin_ = end_ = 0;
            fill();
        }
        return held();
    }

    // At least `size` bytes, unless the file is shorter, without taking them.
    std::string_view lookahead(std::size_t size) {
        if (end_ - begin_ < size && !ended_) {
            std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
            while (end_ < size && !ended_)
                fill();
        }
        return held();
    }

    void take(std::size_t count) { begin_ += count; }

private:
    std::string_view held() const { return {buffer_.get() + begin_, end_ - begin_}; }

    // Reads once into the free end of the buffer.
    void fill() {
        for (;;) {
            const ssize_t count = ::read(fd_, buffer_.get() + end_, SIZE - end_);
            if (count > 0) {
                end_ += static_cast<std::size_t>(count);
                return;
            }
            if (count == 0) {
                ended_ = true;
                return;
            }
            if (errno != EINTR)
                throw TInputError(TInputErrorKind::CannotOpen,
                                  std::string("cannot read: ") + std::strerror(errno));
        }
    }

    // Uninitialised, so that a small file costs no more than the bytes it has.
    static constexpr std::size_t SIZE = 1 << 16;
    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
};

// Turns the raw bytes of one compression into the data they hold.
class TDecoder {
public:
    virtual ~TDecoder() = default;
    // Decodes into `out` and returns how many bytes it wrote, 0 only at the end of the data.
    virtual std::size_t decode(TRawInput& raw, char* out, std::size_t size) = 0;
};

namespace {

unsigned clampedSize(std::size_t size) {
    return static_cast<unsigned>(std::min<std::size_t>(size, UINT_MAX));
}

[[noreturn]] void throwTruncated(TCompression compression) {
    throw TInputError(TInputErrorKind::CannotDecompress,
                      std::string("truncated ") + compressionName(compression) + " stream");
}

// After the end of a stream: whether another one of the same compression follows. Zero bytes
// to the end of the file are padding; anything else would be lost unread, so it is an error.
bool anotherStreamFollows(TRawInput& raw, TCompression compression) {
    if (raw.lookahead(10).empty())
        return false;
    if (compressionOf(raw.lookahead(10)) == compression)
        return true;
    for (std::string_view rest = raw.available(); !rest.empty(); rest = raw.available()) {
        if (rest.find_first_not_of('\0') != std::string_view::npos)
            throw TInputError(TInputErrorKind::CannotDecompress,
                              std::string("cannot read: other data after the ") +
                                  compressionName(compression) + " stream");
        raw.take(rest.size());
    }
    return false;
}

class TPlainDecoder : public TDecoder {
public:
    std::size_t decode(TRawInput& raw, char* out, std::size_t size) override {
        const std::string_view in = raw.available();
        const std::size_t count = std::min(size, in.size());
        std::memcpy(out, in.data(), count);
        raw.take(count);
        return count;
    }
};

// What one call of a compression library did: the input it consumed, the output it produced,
// and whether the stream ended.
struct TStep {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    bool streamEnded = false;
};

// The loop that the compressed formats share: streams one after another (as `cat a.gz b.gz`
// makes), each decoded by steps of the format's library until some output comes. A call
// returns what it decoded before it looks past the end of a stream, so that an error there is
// reported where the reader has got to, after the data before it.
class TStreamDecoder : public TDecoder {
public:
    explicit TStreamDecoder(TCompression compression) : compression_(compression) {}

    std::size_t decode(TRawInput& raw, char* out, std::size_t size) final {
        for (;;) {
            if (streamEnded_) {
                if (ended_ || !anotherStreamFollows(raw, compression_)) {
                    ended_ = true;
                    return 0;
                }
                restart();
                streamEnded_ = false;
            }
            const std::string_view in = raw.available();
            const TStep step = this->step(in, out, size);
            raw.take(step.consumed);
            streamEnded_ = step.streamEnded;
            if (step.produced > 0)
                return step.produced;
            if (in.empty() && !streamEnded_)
                throwTruncated(compression_);
        }
    }

protected:
    // Decodes from `in` (empty at the end of the file) into `out`; throws TInputError for
    // corrupt data and std::bad_alloc when the library runs out of memory.
    virtual TStep step(std::string_view in, char* out, std::size_t size) = 0;
    // Readies the library for the next stream.
    virtual void restart() = 0;

private:
    TCompression compression_;
    bool streamEnded_ = false;
    bool ended_ = false;
};

class TGzipDecoder : public TStreamDecoder {
public:
    TGzipDecoder() : TStreamDecoder(TCompression::Gzip) {
        // 16 + the largest window: gzip wrapping only.
        if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK)
            throw std::bad_alloc();
    }
    ~TGzipDecoder() override { inflateEnd(&stream_); }

protected:
    TStep step(std::string_view in, char* out, std::size_t size) override {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        stream_.avail_in = clampedSize(in.size());
        stream_.next_out = reinterpret_cast<Bytef*>(out);
        stream_.avail_out = clampedSize(size);
        const int status = inflate(&stream_, Z_NO_FLUSH);
        if (status == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (status != Z_OK && status != Z_BUF_ERROR && status != Z_STREAM_END)
            throw TInputError(TInputErrorKind::CannotDecompress,
                              std::string("cannot read: ") +
                                  (stream_.msg != nullptr ? stream_.msg : "corrupt gzip data"));
        return {clampedSize(in.size()) - stream_.avail_in, clampedSize(size) - stream_.avail_out,
                status == Z_STREAM_END};
    }
    void restart() override { inflateReset(&stream_); }

private:
    z_stream stream_{};
};

class TBzip2Decoder : public TStreamDecoder {
public:
    TBzip2Decoder() : TStreamDecoder(TCompression::Bzip2) { start(); }
    ~TBzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }

protected:
    TStep step(std::string_view in, char* out, std::size_t size) override {
        stream_.next_in = const_cast<char*>(in.data());
        stream_.avail_in = clampedSize(in.size());
        stream_.next_out = out;
        stream_.avail_out = clampedSize(size);
        const int status = BZ2_bzDecompress(&stream_);
        if (status == BZ_MEM_ERROR)
            throw std::bad_alloc();
        if (status != BZ_OK && status != BZ_STREAM_END)
            throw TInputError(TInputErrorKind::CannotDecompress, "cannot read: corrupt bzip2 data");
        return {clampedSize(in.size()) - stream_.avail_in, clampedSize(size) - stream_.avail_out,
                status == BZ_STREAM_END};
    }
    void restart() override {
        BZ2_bzDecompressEnd(&stream_);
        start();
    }

private:
    void start() {
        stream_ = {};
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK)
            throw std::bad_alloc();
    }

    bz_stream stream_{};
};

class TXzDecoder : public TStreamDecoder {
public:
    TXzDecoder() : TStreamDecoder(TCompression::Xz) { restart(); }
    ~TXzDecoder() override { lzma_end(&stream_); }

protected:
    TStep step(std::string_view in, char* out, std::size_t size) override {
        stream_.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
        stream_.avail_in = in.size();
        stream_.next_out = reinterpret_cast<std::uint8_t*>(out);
        stream_.avail_out = size;
        // At the end of the file, LZMA_FINISH asks whether the stream is complete.
        const lzma_ret status = lzma_code(&stream_, in.empty() ? LZMA_FINISH : LZMA_RUN);
        if (status == LZMA_MEM_ERROR)
            throw std::bad_alloc();
        if (status == LZMA_BUF_ERROR)
            throwTruncated(TCompression::Xz);
        if (status != LZMA_OK && status != LZMA_STREAM_END)
            throw TInputError(TInputErrorKind::CannotDecompress, "cannot read: corrupt xz data");
        return {in.size() - stream_.avail_in, size - stream_.avail_out, status == LZMA_STREAM_END};
    }
    void restart() override {
        lzma_end(&stream_);
        stream_ = LZMA_STREAM_INIT;
        // Memory is limited only by what the machine gives.
        if (lzma_stream_decoder(&stream_, UINT64_MAX, 0) != LZMA_OK)
            throw std::bad_alloc();
    }

private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
};

class TZstdDecoder : public TStreamDecoder {
public:
    TZstdDecoder() : TStreamDecoder(TCompression::Zstd), context_(ZSTD_createDCtx()) {
        if (context_ == nullptr)
            throw std::bad_alloc();
    }
    ~TZstdDecoder() override { ZSTD_freeDCtx(context_); }

protected:
    TStep step(std::string_view in, char* out, std::size_t size) override {
        ZSTD_inBuffer input{in.data(), in.size(), 0};
        ZSTD_outBuffer output{out, size, 0};
        const std::size_t result = ZSTD_decompressStream(context_, &output, &input);
        if (ZSTD_isError(result)) {
            if (ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation)
                throw std::bad_alloc();
            throw TInputError(TInputErrorKind::CannotDecompress,
                              std::string("cannot read: ") + ZSTD_getErrorName(result));
        }
        // 0: the frame is complete and everything decoded from it is out.
        return {input.pos, output.pos, result == 0};
    }
    // A context decodes the next frame where the last one ended.
    void restart() override {}

private:
    ZSTD_DCtx* context_;
};

std::unique_ptr<TDecoder> makeDecoder(TCompression compression) {
    switch (compression) {
    case TCompression::Gzip:
        return std::make_unique<TGzipDecoder>();
    case TCompression::Bzip2:
        return std::make_unique<TBzip2Decoder>();
    case TCompression::Xz:
        return std::make_unique<TXzDecoder>();
    case TCompression::Zstd:
        return std::make_unique<TZstdDecoder>();
    case TCompression::None:
        break;
    }
    return std::make_unique<TPlainDecoder>();
}

int openFile(const std::string& path) {
    const int fd = path == "-" ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw TInputError(TInputErrorKind::CannotOpen,
                          std::string("cannot open: ") + std::strerror(errno));
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(fd);
        throw TInputError(TInputErrorKind::CannotOpen, "is a directory");
    }
    return fd;
}

} // namespace

TDecompressedInput::TDecompressedInput(const std::string& path,
                                       std::atomic<std::uint64_t>* bytesRead)
    : raw_(std::make_unique<TRawInput>(openFile(path))), bytesRead_(bytesRead) {
    compression_ = compressionOf(raw_->lookahead(10));
    decoder_ = makeDecoder(compression_);
}

TDecompressedInput::~TDecompressedInput() = default;

std::size_t TDecompressedInput::decode(char* buffer, std::size_t size) {
    const std::size_t count = decoder_->decode(*raw_, buffer, size);
    total_ += count;
    if (bytesRead_ != nullptr)
        *bytesRead_ += count;
    if (total_ > MAX_INPUT_BYTES)
        throw TInputError(TInputErrorKind::UnsupportedFormat, "too large: more than " +
                                                                  std::to_string(MAX_INPUT_BYTES) +
                                                                  " bytes of input");
    return count;
}

std::size_t TDecompressedInput::read(char* buffer, std::size_t size) {
    // No decoder is ever asked for nothing: 0 means the end.
    if (size == 0)
        return 0;
    if (peekedAt_ < peeked_.size()) {
        const std::size_t count = std::min(size, peeked_.size() - peekedAt_);
        std::memcpy(buffer, peeked_.data() + peekedAt_, count);
        peekedAt_ += count;
        return count;
    }
    if (deferredError_)
        throw *deferredError_;
    return decode(buffer, size);
}

std::string_view TDecompressedInput::peek(std::size_t size) {
    peeked_.erase(0, peekedAt_);
    peekedAt_ = 0;
    while (peeked_.size() < size && !deferredError_) {
        const std::size_t had = peeked_.size();
        peeked_.resize(std::max(size, had + 4096));
        std::size_t count = 0;
        try {
            count = decode(peeked_.data() + had, peeked_.size() - had);
        } catch (const TInputError& error) {
            deferredError_ = error;
        }
        peeked_.resize(had + count);
        if (count == 0)
            break;
    }
    return peeked_;
}

void TDecompressedInput::skip(std::size_t count) {
    peekedAt_ += std::min(count, peeked_.size() - peekedAt_);
}

std::string readWholeText(TDecompressedInput& input) {
    std::string text;
    std::size_t size = 0;
    for (;;) {
        if (size == text.size())
            text.resize(std::max<std::size_t>(1 << 16, 2 * size));
        const std::size_t count = input.read(text.data() + size, text.size() - size);
        size += count;
        if (count == 0)
            break;
    }
    text.resize(size);
    text.shrink_to_fit();
    return text;
}

} // namespace readers
