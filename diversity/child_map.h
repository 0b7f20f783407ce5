#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace diversity {

// An ordered map from byte to node index, built for the children of a suffix tree node.
//
// Most nodes have no child or very few, so the map takes 12 bytes (a tree node 28) and keeps
// its entries in one of three forms, by size:
// - up to 2 entries inside the object itself;
// - up to 8 in a heap block of sorted keys followed by their values, searched linearly;
// - more in a heap block with a 256-entry table from key to the value's place, so that a
//   lookup is one table read.
// `assign` replaces the entry of an existing key; entries are never removed (a suffix tree
// only ever hangs a different node under the same first byte), so the size of a map also
// tells the capacity and the form of its block.
class TChildMap {
public:
    TChildMap() noexcept = default;
    TChildMap(const TChildMap& other);
    TChildMap(TChildMap&& other) noexcept;
    TChildMap& operator=(const TChildMap& other);
    TChildMap& operator=(TChildMap&& other) noexcept;
    ~TChildMap() {
        if (size_ > inlineCapacity)
            releaseBlock();
    }

    // The value mapped to key, or -1 when key has no entry.
    [[nodiscard]] std::int32_t find(std::uint8_t key) const noexcept {
        if (size_ > inlineCapacity)
            return findInBlock(key);
        for (std::size_t i = 0; i < size_; ++i)
            if (inlineKeys_[i] == key)
                return inlineValues_[i];
        return -1;
    }

    // Maps key to value, replacing the entry for key if there is one.
    void assign(std::uint8_t key, std::int32_t value);

    // Maps a key that has no entry yet to value: assign without the search.
    void insert(std::uint8_t key, std::int32_t value) {
        assert(find(key) == -1);
        if (size_ >= inlineCapacity) {
            insertIntoBlock(key, value);
            return;
        }
        const bool goesFirst = size_ == 1 && key < inlineKeys_[0];
        if (goesFirst) {
            inlineKeys_[1] = inlineKeys_[0];
            inlineValues_[1] = inlineValues_[0];
        }
        inlineKeys_[goesFirst ? 0 : size_] = key;
        inlineValues_[goesFirst ? 0 : size_] = value;
        ++size_;
    }

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

    // The i-th entry in ascending key order, for 0 <= i < size().
    [[nodiscard]] std::uint8_t keyAt(std::size_t i) const noexcept;
    [[nodiscard]] std::int32_t valueAt(std::size_t i) const noexcept;

private:
    static constexpr std::size_t inlineCapacity = 2;

    [[nodiscard]] std::byte* block() const noexcept {
        std::byte* address = nullptr;
        std::memcpy(&address, inlineValues_, sizeof address);
        return address;
    }
    void setBlock(std::byte* address) noexcept;
    void release() noexcept;
    void releaseBlock() noexcept;
    [[nodiscard]] std::int32_t* findValue(std::uint8_t key) noexcept;
    [[nodiscard]] std::int32_t findInBlock(std::uint8_t key) const noexcept;
    // Inserts a new key into a full inline map or into a block.
    void insertIntoBlock(std::uint8_t key, std::int32_t value);

    std::uint16_t size_ = 0;
    std::uint8_t inlineKeys_[inlineCapacity] = {};
    // The inline values or, through memcpy, the address of the heap block.
    std::int32_t inlineValues_[inlineCapacity] = {};
};

static_assert(sizeof(TChildMap) == 12);

} // namespace diversity
