// Random populations written in every line format and every compression, with lines longer
// than the readers' buffers and several compressed streams one after the other, read back
// exactly as they were written.

#include "readers/PopulationReader.h"

#include <gtest/gtest.h>

#include <bzlib.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <lzma.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>
#include <zstd.h>

namespace {

using diversity::Population;

std::string gzip(const std::string& data) {
    z_stream stream{};
    deflateInit2(&stream, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string bzip2(const std::string& data) {
    std::string out(data.size() + data.size() / 100 + 600, '\0');
    auto size = static_cast<unsigned>(out.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                                       static_cast<unsigned>(data.size()), 1, 0, 0),
              BZ_OK);
    out.resize(size);
    return out;
}

std::string xz(const std::string& data) {
    std::string out(lzma_stream_buffer_bound(data.size()), '\0');
    std::size_t size = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(
                  0, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                  data.size(), reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size()),
              LZMA_OK);
    out.resize(size);
    return out;
}

std::string zstd(const std::string& data) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    const std::size_t size = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 1);
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(size);
    return out;
}

std::string text(const diversity::Individual& individual) {
    return {individual.begin(), individual.end()};
}

// Writes `population` in one format, its lines wrapped at `width` (0: not at all) and ended by
// `newline`.
std::string fasta(const Population& population, std::size_t width, const std::string& newline) {
    std::string out;
    for (std::size_t i = 0; i < population.size(); ++i) {
        out += ">r" + std::to_string(i) + " comment" + newline;
        const std::string sequence = text(population[i]);
        const std::size_t step = width == 0 ? sequence.size() + 1 : width;
        for (std::size_t at = 0; at < sequence.size(); at += step)
            out += sequence.substr(at, step) + newline;
    }
    return out;
}

std::string fastq(const Population& population, std::size_t width, const std::string& newline) {
    std::string out;
    for (std::size_t i = 0; i < population.size(); ++i) {
        const std::string sequence = text(population[i]);
        out += "@r" + std::to_string(i) + newline + sequence + newline + "+" + newline;
        const std::string quality(sequence.size(), 'F');
        const std::size_t step = width == 0 ? quality.size() + 1 : width;
        for (std::size_t at = 0; at < quality.size(); at += step)
            out += quality.substr(at, step) + newline;
        if (quality.empty())
            out += newline;
    }
    return out;
}

std::string lines(const Population& population, std::size_t, const std::string& newline) {
    std::string out;
    for (const auto& individual : population)
        out += text(individual) + newline;
    return out;
}

TEST(PopulationReader, RandomPopulationsReadBackInEveryFormatAndCompression) {
    const auto file =
        std::filesystem::path(testing::TempDir()) / ("parvex-readers-" + std::to_string(getpid()));
    std::mt19937 random(15);
    const std::pair<const char*, std::function<std::string(const std::string&)>> compressions[] = {
        {"plain", [](const std::string& data) { return data; }},
        {"gzip", gzip},
        {"bzip2", bzip2},
        {"xz", xz},
        {"zstd", zstd}};
    const std::pair<const char*,
                    std::string (*)(const Population&, std::size_t, const std::string&)>
        formats[] = {{"fasta", fasta}, {"fastq", fastq}, {"lines", lines}};
    for (int round = 0; round < 6; ++round) {
        Population population(1 + random() % 20);
        for (auto& individual : population) {
            // Mostly short, sometimes longer than every buffer on the way.
            individual.resize(random() % 4 == 0 ? random() % 200'000 : 1 + random() % 300);
            for (auto& byte : individual)
                byte = static_cast<std::uint8_t>("ACGT"[random() % 4]);
            if (individual.empty())
                individual.push_back('A');
        }
        const std::size_t width = round % 3 == 0 ? 0 : 1 + random() % 80;
        const std::string newline = round % 2 == 0 ? "\n" : "\r\n";
        for (const auto& [format, write] : formats) {
            std::string content = write(population, width, newline);
            // A last line without its line end counts all the same.
            if (round % 4 == 3)
                content.resize(content.size() - newline.size());
            const std::size_t half = random() % (content.size() + 1);
            for (const auto& [compression, compress] : compressions) {
                // Two streams, as parallel compressors write them.
                std::ofstream(file, std::ios::binary)
                    << compress(content.substr(0, half)) + compress(content.substr(half));
                readers::TReadOptions options;
                options.keepNames = true;
                const auto read = readers::readPopulation(file.string(), options);
                const std::string why =
                    std::string(format) + ", " + compression + ", round " + std::to_string(round);
                ASSERT_EQ(read.individuals, population) << why;
                ASSERT_EQ(read.names.size(), population.size()) << why;
                const std::string firstName = std::string(format) == "lines" ? "1" : "r0";
                EXPECT_EQ(read.names[0], firstName) << why;
            }
        }
    }
    std::filesystem::remove(file);
}

} // namespace
