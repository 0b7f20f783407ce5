#include "VcfIndexCheck.h"

#include "DecompressedInput.h"
#include "InputError.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace readers {

namespace {

// htslib numbers the bins of every level in an int: beyond ten levels below the first the
// numbers wrap and a query walks memory it does not own.
constexpr std::int32_t DEEPEST_QUERIED_LEVELS = 10;

// Reads the little-endian fields of an index in order; any read past the end sets `cut`.
class TIndexBytes {
public:
    explicit TIndexBytes(std::string_view data) : data_(data) {}

    std::uint64_t take(std::size_t width) {
        if (data_.size() - at_ < width) {
            cut_ = true;
            at_ = data_.size();
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = width; i-- > 0;)
            value = value << 8 | static_cast<unsigned char>(data_[at_ + i]);
        at_ += width;
        return value;
    }

    std::int32_t count() {
        const auto value = static_cast<std::int32_t>(take(4));
        if (value < 0)
            cut_ = true;
        return value;
    }

    // Skips `items` fields of `width` bytes each, without reading them one by one.
    void skip(std::uint64_t items, std::size_t width) {
        if (items > (data_.size() - at_) / width) {
            cut_ = true;
            at_ = data_.size();
            return;
        }
        at_ += items * width;
    }

    std::string_view rest() const { return data_.substr(at_); }
    bool cut() const { return cut_; }
    // Whole: nothing cut, and nothing after the end but the optional count of unplaced records.
    bool whole() const { return !cut_ && (at_ == data_.size() || at_ + 8 == data_.size()); }

private:
    std::string_view data_;
    std::size_t at_ = 0;
    bool cut_ = false;
};

// The levels of bins of every .tbi index.
constexpr std::int32_t TABIX_LEVELS = 5;

// Whether `bin` numbers a bin of an index of `levels` levels below the first, or the pseudo-bin
// after them that holds the reference's statistics: htslib walks the bins' parents from any
// other number without end.
bool isBinOf(std::uint64_t bin, std::int32_t levels) {
    const std::uint64_t bins = ((std::uint64_t{1} << (3 * (levels + 1))) - 1) / 7;
    return bin < bins || bin == bins + 1;
}

// The bins of one reference, each with its chunks; a .csi bin also holds an offset. False
// when cut short or a bin's number is not one of `levels` levels.
bool readBins(TIndexBytes& bytes, bool csi, std::int32_t levels) {
    const std::int32_t bins = bytes.count();
    for (std::int32_t bin = 0; bin < bins && !bytes.cut(); ++bin) {
        if (!isBinOf(bytes.take(4), levels))
            return false;
        if (csi)
            bytes.take(8);
        bytes.skip(static_cast<std::uint64_t>(bytes.count()), 16);
    }
    return !bytes.cut();
}

// A .tbi index: its configuration, the names of its references, then per reference its bins
// and its linear index.
bool isWholeTabix(TIndexBytes& bytes) {
    const std::int32_t references = bytes.count();
    bytes.skip(6, 4);
    const std::int32_t namesLength = bytes.count();
    if (bytes.cut() || bytes.rest().size() < static_cast<std::size_t>(namesLength))
        return false;
    const std::string_view names = bytes.rest().substr(0, static_cast<std::size_t>(namesLength));
    std::int64_t named = 0;
    for (const char c : names)
        named += c == '\0' ? 1 : 0;
    if (named != references || (!names.empty() && names.back() != '\0'))
        return false;
    bytes.skip(static_cast<std::uint64_t>(namesLength), 1);
    for (std::int32_t reference = 0; reference < references && !bytes.cut(); ++reference) {
        if (!readBins(bytes, false, TABIX_LEVELS))
            return false;
        bytes.skip(static_cast<std::uint64_t>(bytes.count()), 8);
    }
    return bytes.whole();
}

// A .csi index: its depth, its auxiliary data, then per reference its bins.
TIndexFault csiFault(TIndexBytes& bytes) {
    bytes.take(4); // the shift of the smallest bins
    const std::int32_t depth = bytes.count();
    bytes.skip(static_cast<std::uint64_t>(bytes.count()), 1);
    const std::int32_t references = bytes.count();
    // Beyond 20 levels every 32-bit number is a bin's.
    for (std::int32_t reference = 0; reference < references; ++reference)
        if (!readBins(bytes, true, std::min(depth, 20)))
            return {"the .csi index is damaged", true};
    if (!bytes.whole())
        return {"the .csi index is damaged", true};
    if (depth > DEEPEST_QUERIED_LEVELS)
        return {"the .csi index has more levels of bins than htslib can query (it was made for "
                "a contig longer than 2^44 bp)",
                false};
    return {};
}

} // namespace

TIndexFault indexFault(const std::string& indexPath) {
    const TIndexFault damaged{indexPath.ends_with(".csi") ? "the .csi index is damaged"
                                                          : "the .tbi index is damaged",
                              true};
    std::string data;
    try {
        TDecompressedInput input(indexPath, nullptr);
        char buffer[1 << 16];
        while (const std::size_t read = input.read(buffer, sizeof buffer))
            data.append(buffer, read);
    } catch (const TInputError&) {
        return damaged;
    }
    TIndexBytes bytes(data);
    bytes.take(4);
    if (data.starts_with("TBI\1"))
        return isWholeTabix(bytes) ? TIndexFault{} : damaged;
    if (data.starts_with("CSI\1"))
        return csiFault(bytes);
    return damaged;
}

} // namespace readers
