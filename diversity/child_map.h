#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace diversity {

// An ordered map from byte to node index, built for the children of a suffix tree node.
//
// Most nodes have no child or very few, so up to two entries live inside the object itself and
// only larger maps allocate. The whole map takes 12 bytes, which keeps a tree node at 28 bytes.
// Entries are kept sorted by key; `assign` replaces the entry of an existing key, and entries
// are never removed (a tree only ever hangs a different node under the same first byte).
class TChildMap {
public:
    TChildMap() noexcept = default;
    TChildMap(const TChildMap& other);
    TChildMap(TChildMap&& other) noexcept;
    TChildMap& operator=(const TChildMap& other);
    TChildMap& operator=(TChildMap&& other) noexcept;
    ~TChildMap();

    // The value mapped to key, or -1 when key has no entry.
    [[nodiscard]] std::int32_t find(std::uint8_t key) const noexcept {
        if (spilled())
            return findSpilled(key);
        for (std::size_t i = 0; i < size_; ++i)
            if (inlineKeys_[i] == key)
                return inlineValues_[i];
        return -1;
    }

    // Maps key to value, replacing the entry for key if there is one.
    void assign(std::uint8_t key, std::int32_t value);

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

    // The i-th entry in ascending key order, for 0 <= i < size().
    [[nodiscard]] std::uint8_t keyAt(std::size_t i) const noexcept { return keys()[i]; }
    [[nodiscard]] std::int32_t valueAt(std::size_t i) const noexcept { return values()[i]; }

private:
    static constexpr std::size_t inlineCapacity = 2;

    // A spilled map keeps its entries in one heap block: `capacity` keys, then as many values.
    // The capacity is not stored; it follows from the size, as entries are never removed.
    [[nodiscard]] bool spilled() const noexcept { return size_ > inlineCapacity; }
    [[nodiscard]] static std::size_t heapCapacity(std::size_t size) noexcept;
    [[nodiscard]] static std::byte* allocateHeap(std::size_t capacity);
    [[nodiscard]] std::byte* heap() const noexcept {
        std::byte* block = nullptr;
        std::memcpy(&block, inlineValues_, sizeof block);
        return block;
    }
    void setHeap(std::byte* block) noexcept;
    void release() noexcept;
    void growForInsert();
    [[nodiscard]] std::int32_t findSpilled(std::uint8_t key) const noexcept;

    [[nodiscard]] const std::uint8_t* keys() const noexcept;
    [[nodiscard]] std::uint8_t* keys() noexcept;
    [[nodiscard]] const std::int32_t* values() const noexcept;
    [[nodiscard]] std::int32_t* values() noexcept;

    std::uint16_t size_ = 0;
    std::uint8_t inlineKeys_[inlineCapacity] = {};
    // The inline values or, through memcpy, the address of the heap block of a spilled map.
    std::int32_t inlineValues_[inlineCapacity] = {};
};

static_assert(sizeof(TChildMap) == 12);

} // namespace diversity
