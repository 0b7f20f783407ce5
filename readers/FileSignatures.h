#pragma once

// What the first bytes of a file say it holds: the compressions the readers undo, and the
// binary formats that are no population file however they are read.

#include <string_view>

namespace readers {

enum class TCompression { None, Gzip, Bzip2, Xz, Zstd };

// The compression of data that starts with `head`, by its magic bytes; None for anything
// else. Ten bytes of head are enough to tell.
[[nodiscard]] TCompression compressionOf(std::string_view head);

// The name of a compression as messages use it ("gzip").
[[nodiscard]] const char* compressionName(TCompression compression);

// What data starting with `head` is when its magic bytes name a binary format ("a zip
// archive", "an ELF executable", "gzip-compressed data"), or nullptr when they name none.
// Text never starts with these bytes, so a hit means the file is not a population file. The
// first 512 bytes are enough to tell.
[[nodiscard]] const char* binaryFormatOf(std::string_view head);

} // namespace readers
