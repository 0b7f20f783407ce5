#include "FileSignatures.h"

#include <cstdint>
#include <iterator>

namespace readers {
namespace {

using namespace std::string_view_literals;

bool startsWithAny(std::string_view head, std::initializer_list<std::string_view> magics) {
    for (std::string_view magic : magics)
        if (head.starts_with(magic))
            return true;
    return false;
}

// bzip2: "BZh", the block size 1 to 9, then the magic of a first block or of the end of an
// empty stream. Checking all ten bytes keeps a line of text that starts with "BZh9" text.
bool isBzip2(std::string_view head) {
    return head.size() >= 10 && head.starts_with("BZh") && head[3] >= '1' && head[3] <= '9' &&
           (head.substr(4, 6) == "\x31\x41\x59\x26\x53\x59"sv ||
            head.substr(4, 6) == "\x17\x72\x45\x38\x50\x90"sv);
}

// A Windows executable starts with "MZ", which text may too; its PE header, at the offset
// stored at 0x3C, tells them apart.
bool isWindowsExecutable(std::string_view head) {
    if (!head.starts_with("MZ") || head.size() < 0x40)
        return false;
    std::uint32_t offset = 0;
    for (int i = 3; i >= 0; --i)
        offset = offset << 8 | static_cast<std::uint8_t>(head[0x3C + i]);
    return offset <= head.size() - 4 && head.substr(offset, 4) == "PE\0\0"sv;
}

// A POSIX or GNU tar archive names its format at offset 257 of its first header.
bool isTarArchive(std::string_view head) {
    return head.size() >= 262 && head.substr(257, 5) == "ustar";
}

struct TSignature {
    std::initializer_list<std::string_view> magics;
    const char* format;
};

// Every magic here holds a byte that text does not (a control byte or one above 0x7F), or is
// long enough that no population file starts with it by chance.
const TSignature SIGNATURES[] = {
    {{"PK\x03\x04"sv, "PK\x05\x06"sv, "PK\x07\x08"sv}, "a zip archive"},
    {{"7z\xBC\xAF\x27\x1C"sv}, "a 7-Zip archive"},
    {{"Rar!\x1A\x07"sv}, "a RAR archive"},
    {{"\x04\x22\x4D\x18"sv}, "LZ4-compressed data"},
    {{"\x1F\x9D"sv}, "compress (.Z) data"},
    {{"LZIP\x01"sv}, "lzip-compressed data"},
    {{"\x89LZO\x00\r\n\x1A\n"sv}, "lzop-compressed data"},
    {{"\x7F"
      "ELF"sv},
     "an ELF executable"},
    {{"\xFE\xED\xFA\xCE"sv, "\xFE\xED\xFA\xCF"sv, "\xCE\xFA\xED\xFE"sv, "\xCF\xFA\xED\xFE"sv,
      "\xCA\xFE\xBA\xBE"sv},
     "a Mach-O executable or Java class"},
    {{"\x89PNG\r\n\x1A\n"sv}, "a PNG image"},
    {{"\xFF\xD8\xFF"sv}, "a JPEG image"},
    {{"GIF87a"sv, "GIF89a"sv}, "a GIF image"},
    {{"II*\x00"sv, "MM\x00*"sv}, "a TIFF image"},
    {{"%PDF-"sv}, "a PDF document"},
    {{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv}, "an old Microsoft Office document"},
    {{"SQLite format 3\x00"sv}, "an SQLite database"},
    {{"\x89HDF\r\n\x1A\n"sv}, "an HDF5 file"},
    {{"BAM\x01"sv}, "a BAM alignment file"},
    {{"BCF\x02"sv}, "a BCF variant file"},
    {{"CRAM\x01"sv, "CRAM\x02"sv, "CRAM\x03"sv}, "a CRAM alignment file"},
    {{"\xFF\xFE\x00\x00"sv, "\x00\x00\xFE\xFF"sv}, "UTF-32 text"},
    {{"\xFF\xFE"sv, "\xFE\xFF"sv}, "UTF-16 text"},
};

struct TCompressionNames {
    TCompression compression;
    const char* name; // as messages name the compression
    const char* data; // as they name data so compressed; nullptr for plain data
};

const TCompressionNames COMPRESSION_NAMES[] = {
    {TCompression::Gzip, "gzip", "gzip-compressed data"},
    {TCompression::Bzip2, "bzip2", "bzip2-compressed data"},
    {TCompression::Xz, "xz", "xz-compressed data"},
    {TCompression::Zstd, "zstd", "zstd-compressed data"},
    {TCompression::None, "uncompressed", nullptr},
};

const TCompressionNames& namesOf(TCompression compression) {
    for (const TCompressionNames& names : COMPRESSION_NAMES)
        if (names.compression == compression)
            return names;
    return COMPRESSION_NAMES[std::size(COMPRESSION_NAMES) - 1];
}

} // namespace

TCompression compressionOf(std::string_view head) {
    if (head.starts_with("\x1F\x8B"))
        return TCompression::Gzip;
    if (isBzip2(head))
        return TCompression::Bzip2;
    if (head.starts_with("\xFD"
                         "7zXZ\x00"sv))
        return TCompression::Xz;
    if (head.starts_with("\x28\xB5\x2F\xFD"))
        return TCompression::Zstd;
    return TCompression::None;
}

const char* compressionName(TCompression compression) {
    return namesOf(compression).name;
}

const char* binaryFormatOf(std::string_view head) {
    if (const char* compressed = namesOf(compressionOf(head)).data)
        return compressed;
    for (const TSignature& signature : SIGNATURES)
        if (startsWithAny(head, signature.magics))
            return signature.format;
    if (isWindowsExecutable(head))
        return "a Windows executable";
    if (isTarArchive(head))
        return "a tar archive";
    return nullptr;
}

} // namespace readers
