#include "PopulationReader.h"

#include "TokenFormat.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <type_traits>
#include <unistd.h>
#include <zlib.h>

namespace readers {
namespace {

// Where the bytes of one file come from: first what the format guess has already read, then
// the (possibly compressed) stream. A read error or an oversized file ends the stream early
// and is remembered, because the FASTA reader cannot tell an error from the end of the data.
struct TInputSource {
    gzFile file = nullptr;
    std::string pending;
    std::size_t pendingAt = 0;
    std::uint64_t total = 0;
    std::atomic<std::uint64_t>* bytesRead = nullptr;
    std::string failure;
    // A CR at the end of the last read, left out until the next byte shows whether it ends a
    // line.
    bool carriedCr = false;
};

std::string streamFailure(gzFile file, int result) {
    int code = Z_OK;
    const char* message = gzerror(file, &code);
    // zlib reports a stream cut short as a buffer error after returning its last bytes.
    if (code == Z_BUF_ERROR)
        return "truncated gzip stream";
    if (code == Z_ERRNO)
        return std::string("cannot read: ") + std::strerror(errno);
    if (code == Z_OK && result >= 0)
        return {};
    std::string why = message != nullptr ? message : "read error";
    // zlib names the stream first, and a stream opened from a descriptor is "<fd:N>".
    if (why.starts_with("<fd:") && why.find(": ") != std::string::npos)
        why.erase(0, why.find(": ") + 2);
    return "cannot read: " + why;
}

int readFromStream(TInputSource& source, void* buffer, unsigned size) {
    const int result = gzread(source.file, buffer, size);
    if (result <= 0) {
        source.failure = streamFailure(source.file, result);
        return 0;
    }
    return result;
}

} // namespace
} // namespace readers

// The FASTA reader's read function: returns 0 at the end of the data or after a failure.
static int readSource(readers::TInputSource* source, void* buffer, int size) {
    if (!source->failure.empty())
        return 0;
    int count = 0;
    if (source->pendingAt < source->pending.size()) {
        count = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(size),
                                                       source->pending.size() - source->pendingAt));
        std::memcpy(buffer, source->pending.data() + source->pendingAt,
                    static_cast<std::size_t>(count));
        source->pendingAt += static_cast<std::size_t>(count);
    } else {
        count = readers::readFromStream(*source, buffer, static_cast<unsigned>(size));
    }
    source->total += static_cast<std::uint64_t>(count);
    if (source->bytesRead != nullptr)
        *source->bytesRead += static_cast<std::uint64_t>(count);
    if (source->total > readers::MAX_INPUT_BYTES) {
        source->failure =
            "too large: more than " + std::to_string(readers::MAX_INPUT_BYTES) + " bytes of input";
        return 0;
    }
    return count;
}

// The FASTA reader's read function for files with CR LF line ends: the same bytes with every
// CR that comes before an LF left out. kseq drops such a CR itself only from a line that holds
// more than the CR, so a blank CR LF line would otherwise put a CR into a sequence.
static int readSourceWithoutCrLf(readers::TInputSource* source, void* buffer, int size) {
    auto* bytes = static_cast<char*>(buffer);
    for (;;) {
        int count = 0;
        if (source->carriedCr) {
            bytes[count++] = '\r';
            source->carriedCr = false;
        }
        const int read = readSource(source, bytes + count, size - count);
        count += read;
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            if (bytes[i] == '\r' && i + 1 < count && bytes[i + 1] == '\n')
                continue;
            if (bytes[i] == '\r' && i + 1 == count && read > 0) {
                source->carriedCr = true;
                continue;
            }
            bytes[kept++] = bytes[i];
        }
        // 0 would mean the end of the data to kseq.
        if (kept > 0 || read == 0)
            return kept;
    }
}

// kseq grows its buffers without checking the allocation. These versions throw instead, so
// that a record too large for memory ends in an error message rather than a write through a
// null pointer; the buffers kseq holds stay valid for kseq_destroy.
static void* checkedMalloc(std::size_t size) {
    void* block = std::malloc(size);
    if (block == nullptr && size != 0)
        throw std::bad_alloc();
    return block;
}
static void* checkedCalloc(std::size_t count, std::size_t size) {
    void* block = std::calloc(count, size);
    if (block == nullptr && count != 0 && size != 0)
        throw std::bad_alloc();
    return block;
}
static void* checkedRealloc(void* old, std::size_t size) {
    void* block = std::realloc(old, size);
    if (block == nullptr && size != 0)
        throw std::bad_alloc();
    return block;
}

// Every header kseq.h and kstring.h include comes first, so that the names below are replaced
// in kseq's code only.
#include <ctype.h>
#include <errno.h>
#include <htslib/hts_defs.h>
#include <htslib/kroundup.h>
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#define malloc checkedMalloc
#define calloc checkedCalloc
#define realloc checkedRealloc
#include <htslib/kseq.h>
KSEQ_INIT(readers::TInputSource*, readSourceWithoutCrLf)
#undef malloc
#undef calloc
#undef realloc

namespace readers {
namespace {

struct TGzipClose {
    void operator()(gzFile file) const { gzclose(file); }
};
using TGzipFile = std::unique_ptr<std::remove_pointer_t<gzFile>, TGzipClose>;

struct TKseqDestroy {
    void operator()(kseq_t* seq) const { kseq_destroy(seq); }
};

// Opens a file, or standard input for "-", for reading through zlib, which passes
// uncompressed data through unchanged.
TGzipFile openInput(const std::string& path) {
    const int fd = path == "-" ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw TInputError(std::string("cannot open: ") + std::strerror(errno));
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(fd);
        throw TInputError("is a directory");
    }
    TGzipFile file(gzdopen(fd, "rb"));
    if (!file) {
        close(fd);
        throw std::bad_alloc();
    }
    gzbuffer(file.get(), 1 << 17);
    return file;
}

// `where` names the record or line being read, or is empty before the first one.
void throwOnFailure(const TInputSource& source, const std::string& where) {
    if (!source.failure.empty())
        throw TInputError(where.empty() ? source.failure : where + ": " + source.failure);
}

// Reads ahead to the first byte that is not white space and keeps what it read for the
// parser. Returns that byte, or nothing for a file of white space only.
std::optional<char> firstNonBlankByte(TInputSource& source) {
    char chunk[4096];
    for (;;) {
        const int count = readFromStream(source, chunk, sizeof chunk);
        throwOnFailure(source, "");
        if (count == 0)
            return std::nullopt;
        source.pending.append(chunk, static_cast<std::size_t>(count));
        const auto found = std::find_if(chunk, chunk + count, [](char byte) {
            return std::isspace(static_cast<unsigned char>(byte)) == 0;
        });
        if (found != chunk + count)
            return *found;
    }
}

TInputFormat formatOf(std::optional<char> first, TInputFormat requested) {
    const auto header = [&](char expected, const char* name) {
        if (first && *first != expected)
            throw TInputError(std::string("not ") + name + ": it starts with '" + *first +
                              "' where a record starts with '" + expected + "'");
    };
    switch (requested) {
    case TInputFormat::Fasta:
        header('>', "FASTA");
        return requested;
    case TInputFormat::Fastq:
        header('@', "FASTQ");
        return requested;
    case TInputFormat::Lines:
    case TInputFormat::Tokens:
        return requested;
    case TInputFormat::Guess:
        break;
    }
    if (first == '>')
        return TInputFormat::Fasta;
    if (first == '@')
        return TInputFormat::Fastq;
    return TInputFormat::Lines;
}

std::string recordName(std::size_t number, const kseq_t& seq) {
    return "record " + std::to_string(number) + " (" + std::string(seq.name.s, seq.name.l) + ")";
}

void readRecords(TInputSource& source, TInputFormat format, bool keepNames,
                 TPopulationFile& population) {
    const std::unique_ptr<kseq_t, TKseqDestroy> seq(kseq_init(&source));
    for (std::size_t number = 1;; ++number) {
        const int status = kseq_read(seq.get());
        throwOnFailure(source, "record " + std::to_string(number));
        if (status == -1)
            return;
        if (status == -2)
            throw TInputError(recordName(number, *seq) +
                              ": its quality line is missing or not as long as its sequence");
        if (status < 0)
            throw std::bad_alloc();
        if (format == TInputFormat::Fastq && seq->qual.l == 0 && seq->seq.l > 0)
            throw TInputError(recordName(number, *seq) + ": no '+' line and quality");
        if (format == TInputFormat::Fasta && seq->qual.l > 0)
            throw TInputError(recordName(number, *seq) + ": a FASTQ quality section in FASTA");
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(seq->seq.s);
        population.individuals.emplace_back(bytes, bytes + seq->seq.l);
        if (keepNames)
            population.names.emplace_back(seq->name.s, seq->name.l);
    }
}

bool isBlank(std::uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\r';
}

// One individual per line; the line is gathered in `line` and copied out at its exact size,
// so that no individual holds spare capacity.
void readLines(TInputSource& source, bool keepNames, TPopulationFile& population) {
    std::vector<std::uint8_t> line;
    std::size_t number = 1;
    const auto endLine = [&] {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!std::all_of(line.begin(), line.end(), isBlank)) {
            population.individuals.emplace_back(line.begin(), line.end());
            if (keepNames)
                population.names.push_back(std::to_string(number));
        }
        line.clear();
        ++number;
    };
    std::vector<std::uint8_t> chunk(1 << 16);
    for (;;) {
        const int count = readSource(&source, chunk.data(), static_cast<int>(chunk.size()));
        throwOnFailure(source, "line " + std::to_string(number));
        if (count == 0)
            break;
        auto from = chunk.begin();
        const auto end = chunk.begin() + count;
        for (auto newline = std::find(from, end, '\n'); newline != end;
             newline = std::find(from, end, '\n')) {
            line.insert(line.end(), from, newline);
            endLine();
            from = newline + 1;
        }
        line.insert(line.end(), from, end);
    }
    endLine();
}

// Everything that is left of the data, for formats that read a whole file at once.
std::string readWholeText(TInputSource& source) {
    std::string text;
    std::vector<char> chunk(1 << 16);
    for (;;) {
        const int count = readSource(&source, chunk.data(), static_cast<int>(chunk.size()));
        throwOnFailure(source, "");
        if (count == 0)
            return text;
        text.append(chunk.data(), static_cast<std::size_t>(count));
    }
}

} // namespace

TPopulationFile readPopulation(const std::string& path, const TReadOptions& options) {
    const TGzipFile file = openInput(path);
    TInputSource source;
    source.file = file.get();
    source.bytesRead = options.bytesRead;
    const TInputFormat format = formatOf(firstNonBlankByte(source), options.format);

    TPopulationFile population;
    if (format == TInputFormat::Tokens)
        readTokens(readWholeText(source), options.keepNames, population);
    else if (format == TInputFormat::Lines)
        readLines(source, options.keepNames, population);
    else
        readRecords(source, format, options.keepNames, population);
    if (population.individuals.empty())
        throw TInputError("no individuals");
    return population;
}

} // namespace readers
