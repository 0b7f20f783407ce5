#include "diversity/child_map.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <new>
#include <utility>

namespace diversity {

static_assert(sizeof(std::byte*) <= sizeof(std::int32_t[2]),
              "a heap address must fit in place of the inline values");

namespace {

constexpr std::size_t largestSortedBlock = 8;
constexpr std::size_t slotTableBytes = 256 * sizeof(std::uint16_t);

// Capacities step 4, 8, 32, 64, 128, 256: a map that outgrows 8 entries is likely to be a node
// near the root of a text over a large alphabet, which collects many more.
std::size_t capacityFor(std::size_t size) {
    if (size <= 4)
        return 4;
    if (size <= largestSortedBlock)
        return largestSortedBlock;
    return std::max<std::size_t>(32, std::bit_ceil(size));
}

// One heap block of `capacity` entries. A small block holds the keys in ascending order and
// then their values in the same order. A large block holds a table with an entry per possible
// key, the key's place among the values plus one (0 for an absent key), and then the values
// in the order they came; its key order is the table's. Values start at a multiple of four.
class BlockView {
public:
    BlockView(std::byte* base, std::size_t capacity) : base_(base), capacity_(capacity) {}

    static std::size_t bytesFor(std::size_t capacity) {
        return keyBytes(capacity) + capacity * sizeof(std::int32_t);
    }

    std::byte* base() const { return base_; }
    bool isLarge() const { return capacity_ > largestSortedBlock; }
    std::int32_t* values() const {
        return reinterpret_cast<std::int32_t*>(base_ + keyBytes(capacity_));
    }

    // The place of key's value among `size` entries, or nothing.
    std::int32_t* find(std::uint8_t key, std::size_t size) const {
        if (isLarge()) {
            const std::uint16_t slot = slots()[key];
            return slot == 0 ? nullptr : &values()[slot - 1];
        }
        const std::uint8_t* const keys = sortedKeys();
        for (std::size_t i = 0; i < size; ++i)
            if (keys[i] == key)
                return &values()[i];
        return nullptr;
    }

    // Puts a key that is not present among `size` entries into the block.
    void insert(std::size_t size, std::uint8_t key, std::int32_t value) const {
        std::int32_t* const vals = values();
        if (isLarge()) {
            slots()[key] = static_cast<std::uint16_t>(size + 1);
            vals[size] = value;
            return;
        }
        std::uint8_t* const keys = sortedKeys();
        std::size_t index = size;
        for (; index > 0 && keys[index - 1] > key; --index) {
            keys[index] = keys[index - 1];
            vals[index] = vals[index - 1];
        }
        keys[index] = key;
        vals[index] = value;
    }

    // The key and value of the entry at `index` in ascending key order.
    std::pair<std::uint8_t, std::int32_t> entryAt(std::size_t index) const {
        if (!isLarge())
            return {sortedKeys()[index], values()[index]};
        for (std::size_t key = 0;; ++key)
            if (slots()[key] != 0 && index-- == 0)
                return {static_cast<std::uint8_t>(key), values()[slots()[key] - 1]};
    }

    void clearKeys() const {
        if (isLarge())
            std::fill_n(slots(), 256, std::uint16_t{0});
    }

private:
    static std::size_t keyBytes(std::size_t capacity) {
        return capacity > largestSortedBlock ? slotTableBytes : capacity;
    }
    std::uint8_t* sortedKeys() const { return reinterpret_cast<std::uint8_t*>(base_); }
    std::uint16_t* slots() const { return reinterpret_cast<std::uint16_t*>(base_); }

    std::byte* base_;
    std::size_t capacity_;
};

std::byte* allocateBlock(std::size_t capacity) {
    return static_cast<std::byte*>(::operator new(BlockView::bytesFor(capacity)));
}

} // namespace

void TChildMap::setBlock(std::byte* address) noexcept {
    std::memcpy(inlineValues_, &address, sizeof address);
}

TChildMap::TChildMap(const TChildMap& other)
    : size_(other.size_), inlineKeys_{other.inlineKeys_[0], other.inlineKeys_[1]},
      inlineValues_{other.inlineValues_[0], other.inlineValues_[1]} {
    if (size_ > inlineCapacity) {
        const std::size_t bytes = BlockView::bytesFor(capacityFor(size_));
        std::byte* copy = static_cast<std::byte*>(::operator new(bytes));
        std::memcpy(copy, other.block(), bytes);
        setBlock(copy);
    }
}

TChildMap::TChildMap(TChildMap&& other) noexcept
    : size_(other.size_), inlineKeys_{other.inlineKeys_[0], other.inlineKeys_[1]},
      inlineValues_{other.inlineValues_[0], other.inlineValues_[1]} {
    other.size_ = 0;
}

TChildMap& TChildMap::operator=(const TChildMap& other) {
    if (this != &other)
        *this = TChildMap(other);
    return *this;
}

TChildMap& TChildMap::operator=(TChildMap&& other) noexcept {
    if (this != &other) {
        release();
        size_ = other.size_;
        std::copy_n(other.inlineKeys_, inlineCapacity, inlineKeys_);
        std::copy_n(other.inlineValues_, inlineCapacity, inlineValues_);
        other.size_ = 0;
    }
    return *this;
}

void TChildMap::releaseBlock() noexcept {
    ::operator delete(block());
}

void TChildMap::release() noexcept {
    if (size_ > inlineCapacity)
        releaseBlock();
    size_ = 0;
}

std::uint8_t TChildMap::keyAt(std::size_t i) const noexcept {
    if (size_ <= inlineCapacity)
        return inlineKeys_[i];
    return BlockView(block(), capacityFor(size_)).entryAt(i).first;
}

std::int32_t TChildMap::valueAt(std::size_t i) const noexcept {
    if (size_ <= inlineCapacity)
        return inlineValues_[i];
    return BlockView(block(), capacityFor(size_)).entryAt(i).second;
}

std::int32_t TChildMap::findInBlock(std::uint8_t key) const noexcept {
    const std::int32_t* const value = BlockView(block(), capacityFor(size_)).find(key, size_);
    return value == nullptr ? -1 : *value;
}

std::int32_t* TChildMap::findValue(std::uint8_t key) noexcept {
    if (size_ > inlineCapacity)
        return BlockView(block(), capacityFor(size_)).find(key, size_);
    for (std::size_t i = 0; i < size_; ++i)
        if (inlineKeys_[i] == key)
            return &inlineValues_[i];
    return nullptr;
}

void TChildMap::assign(std::uint8_t key, std::int32_t value) {
    if (std::int32_t* const existing = findValue(key))
        *existing = value;
    else
        insert(key, value);
}

// Entries stay where they are while the grown size keeps the capacity; otherwise they move to
// a new block of the next capacity, rebuilt in key order.
void TChildMap::insertIntoBlock(std::uint8_t key, std::int32_t value) {
    const std::size_t newSize = std::size_t{size_} + 1;
    const std::size_t capacity = capacityFor(newSize);
    if (size_ > inlineCapacity && capacity == capacityFor(size_)) {
        BlockView(block(), capacity).insert(size_, key, value);
        size_ = static_cast<std::uint16_t>(newSize);
        return;
    }
    const BlockView grown(allocateBlock(capacity), capacity);
    if (size_ > largestSortedBlock) {
        const BlockView old(block(), capacityFor(size_));
        std::memcpy(grown.base(), old.base(), slotTableBytes);
        std::copy_n(old.values(), size_, grown.values());
    } else {
        grown.clearKeys();
        for (std::size_t i = 0; i < size_; ++i)
            grown.insert(i, keyAt(i), valueAt(i));
    }
    grown.insert(size_, key, value);
    release();
    setBlock(grown.base());
    size_ = static_cast<std::uint16_t>(newSize);
}

} // namespace diversity
