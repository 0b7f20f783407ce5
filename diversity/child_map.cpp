#include "diversity/child_map.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

namespace diversity {

static_assert(sizeof(std::byte*) <= sizeof(std::int32_t[2]),
              "a heap address must fit the inline values");

std::size_t TChildMap::heapCapacity(std::size_t size) noexcept {
    return std::max<std::size_t>(4, std::bit_ceil(size));
}

std::byte* TChildMap::allocateHeap(std::size_t capacity) {
    return static_cast<std::byte*>(
        ::operator new(capacity*(sizeof(std::int32_t) + sizeof(std::uint8_t))));
}

std::byte* TChildMap::heap() const noexcept {
    std::byte* block = nullptr;
    std::memcpy(&block, inlineValues_, sizeof block);
    return block;
}

void TChildMap::setHeap(std::byte* block) noexcept {
    std::memcpy(inlineValues_, &block, sizeof block);
}

const std::int32_t* TChildMap::values() const noexcept {
    return spilled() ? reinterpret_cast<const std::int32_t*>(heap()) : inlineValues_;
}

std::int32_t* TChildMap::values() noexcept {
    return spilled() ? reinterpret_cast<std::int32_t*>(heap()) : inlineValues_;
}

const std::uint8_t* TChildMap::keys() const noexcept {
    if (!spilled())
        return inlineKeys_;
    return reinterpret_cast<const std::uint8_t*>(heap() +
                                                 heapCapacity(size_) * sizeof(std::int32_t));
}

std::uint8_t* TChildMap::keys() noexcept {
    return const_cast<std::uint8_t*>(std::as_const(*this).keys());
}

TChildMap::TChildMap(const TChildMap& other) {
    copyFrom(other);
}

TChildMap::TChildMap(TChildMap&& other) noexcept
    : size_(other.size_), inlineKeys_{other.inlineKeys_[0], other.inlineKeys_[1]},
      inlineValues_{other.inlineValues_[0], other.inlineValues_[1]} {
    other.size_ = 0;
}

TChildMap& TChildMap::operator=(const TChildMap& other) {
    if (this != &other) {
        TChildMap copy(other);
        *this = std::move(copy);
    }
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

TChildMap::~TChildMap() {
    release();
}

void TChildMap::release() noexcept {
    if (spilled())
        ::operator delete(heap());
    size_ = 0;
}

void TChildMap::copyFrom(const TChildMap& other) {
    if (!other.spilled()) {
        std::copy_n(other.inlineKeys_, inlineCapacity, inlineKeys_);
        std::copy_n(other.inlineValues_, inlineCapacity, inlineValues_);
        size_ = other.size_;
        return;
    }
    const std::size_t capacity = heapCapacity(other.size_);
    std::byte* block = allocateHeap(capacity);
    std::memcpy(block, other.heap(), capacity * (sizeof(std::int32_t) + sizeof(std::uint8_t)));
    setHeap(block);
    size_ = other.size_;
}

std::int32_t TChildMap::find(std::uint8_t key) const noexcept {
    const std::uint8_t* const first = keys();
    const std::uint8_t* const last = first + size_;
    const std::uint8_t* const found = std::lower_bound(first, last, key);
    return found != last && *found == key ? values()[found - first] : -1;
}

// Makes room for one more entry without changing the size; the caller raises it next.
// A map keeps the same heap block while the capacity of the new size is the same.
void TChildMap::growForInsert() {
    const std::size_t newSize = std::size_t{size_} + 1;
    if (newSize <= inlineCapacity || (spilled() && newSize <= heapCapacity(size_)))
        return;
    const std::size_t capacity = heapCapacity(newSize);
    std::byte* block = allocateHeap(capacity);
    std::memcpy(block, values(), size_ * sizeof(std::int32_t));
    std::memcpy(block + capacity * sizeof(std::int32_t), keys(), size_);
    if (spilled())
        ::operator delete(heap());
    setHeap(block);
}

void TChildMap::assign(std::uint8_t key, std::int32_t value) {
    {
        std::uint8_t* const first = keys();
        std::uint8_t* const position = std::lower_bound(first, first + size_, key);
        if (position != first + size_ && *position == key) {
            values()[position - first] = value;
            return;
        }
    }
    growForInsert();
    // The entry goes in at its sorted place; size_ is raised first so that keys() and values()
    // already point at the storage that holds the new entry.
    const std::size_t oldSize = size_;
    ++size_;
    std::uint8_t* const first = keys();
    std::int32_t* const vals = values();
    const std::size_t index = std::lower_bound(first, first + oldSize, key) - first;
    std::memmove(first + index + 1, first + index, oldSize - index);
    std::memmove(vals + index + 1, vals + index, (oldSize - index) * sizeof(std::int32_t));
    first[index] = key;
    vals[index] = value;
}

} // namespace diversity
