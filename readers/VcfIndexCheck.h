#pragma once

// Whether a .tbi or .csi index is laid out as its format says, read before htslib loads it:
// htslib trusts the counts an index holds and walks past what a damaged one holds, or queries
// bins its arithmetic cannot number.

#include <string>

namespace readers {

// What is wrong with an index, as a phrase ("the .tbi index is damaged"); `damaged` when its
// bytes are not whole, which htslib must not see at all, rather than too deep to query.
struct TIndexFault {
    const char* why = nullptr;
    bool damaged = false;
};

// No fault (why null) when the index file at `indexPath` is whole and one htslib can query.
[[nodiscard]] TIndexFault indexFault(const std::string& indexPath);

} // namespace readers
