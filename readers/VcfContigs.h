#pragma once

// The contigs of an indexed VCF or BCF file, read from its header and its index without
// reading a record: what a measurement split into regions needs to lay the regions out.

#include <cstdint>
#include <string>
#include <vector>

namespace readers {

struct TVcfContig {
    std::string name;
    // The length its ##contig line gives, or 0 when it gives none.
    std::int64_t length = 0;
};

// The contigs that hold records, as the file's .tbi or .csi index lists them: in the order of
// the file for a bgzipped VCF, in the order of the header's ##contig lines for a BCF. Throws
// TInputError when the file cannot be opened, is neither VCF nor BCF, or has no index (saying
// how to make one).
[[nodiscard]] std::vector<TVcfContig> indexedContigs(const std::string& path);

} // namespace readers
