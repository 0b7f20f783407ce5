// Fuzzes the whole reading path, from opening a file to the population: the input is written
// to a file, plain and gzip-compressed, and read with the format guessed and as every format.
// Each read must give a population, one name per individual, or fail with one TInputError
// (or std::bad_alloc); and the gzip-compressed copy must read exactly as the plain one. VCF
// text is also read site by site, as the windows along a genome read it, by the reader's quick
// parse and by htslib's alike.

#include "readers/FileSignatures.h"
#include "readers/PopulationReader.h"
#include "readers/VcfReader.h"
#include "support/vcf_reading.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// One in-memory file, rewritten for every input and opened by its /proc path as a user's file
// would be.
class TMemoryFile {
public:
    explicit TMemoryFile(const char* name) : fd_(memfd_create(name, 0)) {
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }

    const std::string& hold(const std::string& content) {
        if (ftruncate(fd_, 0) != 0 || pwrite(fd_, content.data(), content.size(), 0) !=
                                          static_cast<ssize_t>(content.size())) {
            std::perror("writing the input");
            std::abort();
        }
        return path_;
    }

private:
    int fd_;
    std::string path_;
};

std::string gzipped(const std::string& content) {
    std::vector<Bytef> out(compressBound(content.size()) + 64);
    z_stream stream{};
    // A small window and little memory: the inputs are short, and every run compresses one.
    deflateInit2(&stream, 6, Z_DEFLATED, 16 + 9, 1, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        std::abort();
    deflateEnd(&stream);
    return {reinterpret_cast<const char*>(out.data()), stream.total_out};
}

// The population read, or nothing for a refusal.
std::optional<readers::TPopulationFile> read(const std::string& path, readers::TInputFormat format,
                                             bool keepNames) {
    readers::TReadOptions options;
    options.format = format;
    options.keepNames = keepNames;
    try {
        readers::TPopulationFile population = readers::readPopulation(path, options);
        // Gene tokens of more than 255 distinct symbols are read as symbols, never as both.
        const std::size_t individuals = population.individuals.size() + population.symbols.size();
        if (individuals == 0 || (!population.individuals.empty() && !population.symbols.empty()) ||
            population.names.size() != (keepNames ? individuals : 0)) {
            std::fprintf(stderr, "%zu individuals and %zu names\n", individuals,
                         population.names.size());
            std::abort();
        }
        return population;
    } catch (const readers::TInputError& error) {
        if (std::string(error.what()).find('\n') != std::string::npos) {
            std::fprintf(stderr, "a message of more than one line: %s\n", error.what());
            std::abort();
        }
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

void expectSame(const std::optional<readers::TPopulationFile>& plain,
                const std::optional<readers::TPopulationFile>& compressed) {
    if (plain.has_value() != compressed.has_value() ||
        (plain && (plain->individuals != compressed->individuals ||
                   plain->symbols != compressed->symbols || plain->names != compressed->names))) {
        std::fprintf(stderr, "the gzip-compressed input reads otherwise than the plain one\n");
        std::abort();
    }
}

// Aborts unless each sample's copies of `site`, up to its first NO_COPY, name alleles of the
// site or are missing.
void checkCopies(const readers::TVcfReader& reader, const readers::TVcfSite& site) {
    if (site.width <= 0 ||
        site.copies.size() != reader.samples().size() * static_cast<std::size_t>(site.width))
        std::abort();
    for (std::size_t sample = 0; sample < reader.samples().size(); ++sample)
        for (const std::int32_t allele : support::copiesOf(site, sample))
            if (allele < readers::NO_COPY || allele >= site.alleles)
                std::abort();
}

// Reads VCF text site by site as a run does: every copy must name an allele of its site, or be
// missing, or be no copy; a refusal is one line. Returns what was read, written out: the
// sites' copies of each sample and phases, the counts of what was skipped, the error.
std::string readVariantCalls(const std::string& path, bool fullParse, unsigned parsers = 0) {
    std::string reading;
    try {
        const std::string counts = support::readSites(
            path, fullParse, parsers, {},
            [&](const readers::TVcfReader& reader, const readers::TVcfSite& site) {
                checkCopies(reader, site);
                reading += support::writtenSite(reader, site) + '\n';
            });
        reading += counts;
    } catch (const readers::TInputError& error) {
        if (std::string(error.what()).find('\n') != std::string::npos) {
            std::fprintf(stderr, "a message of more than one line: %s\n", error.what());
            std::abort();
        }
        reading += error.what();
    } catch (const std::bad_alloc&) {
        reading += "bad_alloc";
    }
    return reading;
}

// The reader's quick parse of plain GT lines, line by line and read ahead on parsing threads,
// must read every text as htslib's parse does.
void readVariantCallsBothWays(const std::string& path) {
    const std::string full = readVariantCalls(path, true);
    if (readVariantCalls(path, false) != full || readVariantCalls(path, false, 2) != full) {
        std::fprintf(stderr, "the quick parse reads otherwise than htslib's\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TMemoryFile plainFile("plain");
    static TMemoryFile gzipFile("gzip");
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string& plain = plainFile.hold(content);
    const std::string& compressed = gzipFile.hold(gzipped(content));
    // Data that is itself compressed or binary reads otherwise inside gzip, by design.
    const bool comparable = readers::binaryFormatOf(content) == nullptr;

    if (readers::looksLikeVariantCalls(content)) {
        readVariantCallsBothWays(plain);
        readVariantCallsBothWays(compressed);
    }

    std::vector<readers::TInputFormat> formats = {readers::TInputFormat::Guess};
    for (const auto& [format, name] : readers::INPUT_FORMATS)
        formats.push_back(format);
    for (std::size_t i = 0; i < formats.size(); ++i) {
        const bool keepNames = i % 2 == 0;
        const auto fromPlain = read(plain, formats[i], keepNames);
        const auto fromGzip = read(compressed, formats[i], keepNames);
        if (comparable)
            expectSame(fromPlain, fromGzip);
    }
    return 0;
}
