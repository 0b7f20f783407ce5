/*
 * Flushes standard output and turns a failed stream into one line on standard error and a false
 * result.
 */
#include "RunStatus.h"

#include <iostream>

namespace measure {

bool flushedRows(std::string_view file) {
    if (std::cout.flush())
        return true;
    std::cerr << "parvex-measure: ";
    if (!file.empty())
        std::cerr << file << ": ";
    std::cerr << "cannot write the results to standard output\n";
    return false;
}

} // namespace measure
