#include "diversity/child_map.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

namespace diversity {

static_assert(sizeof(std::byte*) <= sizeof(std::int32_t[2]),
              "a heap address must fit in place of the inline values");

namespace {

constexpr std::size_t entryBytes = sizeof(std::uint8_t) + sizeof(std::int32_t);

} // namespace

std::size_t TChildMap::heapCapacity(std::size_t size) noexcept {
    return std::max<std::size_t>(4, std::bit_ceil(size));
}

std::byte* TChildMap::allocateHeap(std::size_t capacity) {
    return static_cast<std::byte*>(::operator new(capacity* entryBytes));
}

void TChildMap::setHeap(std::byte* block) noexcept {
    std::memcpy(inlineValues_, &block, sizeof block);
}

const std::uint8_t* TChildMap::keys() const noexcept {
    return spilled() ? reinterpret_cast<const std::uint8_t*>(heap()) : inlineKeys_;
}

std::uint8_t* TChildMap::keys() noexcept {
    return const_cast<std::uint8_t*>(std::as_const(*this).keys());
}

// The capacity is a multiple of four, so the values after the keys are aligned.
const std::int32_t* TChildMap::values() const noexcept {
    if (!spilled())
        return inlineValues_;
    return reinterpret_cast<const std::int32_t*>(heap() + heapCapacity(size_));
}

std::int32_t* TChildMap::values() noexcept {
    return const_cast<std::int32_t*>(std::as_const(*this).values());
}

TChildMap::TChildMap(const TChildMap& other)
    : size_(other.size_), inlineKeys_{other.inlineKeys_[0], other.inlineKeys_[1]},
      inlineValues_{other.inlineValues_[0], other.inlineValues_[1]} {
    if (other.spilled()) {
        const std::size_t bytes = heapCapacity(size_) * entryBytes;
        std::byte* block = allocateHeap(heapCapacity(size_));
        std::memcpy(block, other.heap(), bytes);
        setHeap(block);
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

TChildMap::~TChildMap() {
    release();
}

void TChildMap::release() noexcept {
    if (spilled())
        ::operator delete(heap());
    size_ = 0;
}

// Keys are sorted: a short scan stops at the first key not below the one sought.
std::int32_t TChildMap::findSpilled(std::uint8_t key) const noexcept {
    const std::uint8_t* const first = reinterpret_cast<const std::uint8_t*>(heap());
    const std::uint8_t* const last = first + size_;
    const std::uint8_t* found = first;
    if (size_ <= 16) {
        while (found != last && *found < key)
            ++found;
    } else {
        found = std::lower_bound(first, last, key);
    }
    return found != last && *found == key ? values()[found - first] : -1;
}

// Makes room for one more entry without changing the size; the caller raises it next.
// A map keeps its heap block while the new size has the same capacity.
void TChildMap::growForInsert() {
    const std::size_t newSize = std::size_t{size_} + 1;
    if (newSize <= inlineCapacity || (spilled() && newSize <= heapCapacity(size_)))
        return;
    const std::size_t capacity = heapCapacity(newSize);
    std::byte* block = allocateHeap(capacity);
    std::memcpy(block, keys(), size_);
    std::memcpy(block + capacity, values(), size_ * sizeof(std::int32_t));
    if (spilled())
        ::operator delete(heap());
    setHeap(block);
}

void TChildMap::assign(std::uint8_t key, std::int32_t value) {
    const std::size_t oldSize = size_;
    std::size_t index = std::lower_bound(keys(), keys() + oldSize, key) - keys();
    if (index < oldSize && keys()[index] == key) {
        values()[index] = value;
        return;
    }
    growForInsert();
    ++size_;
    // keys() and values() now point at the storage of the new size.
    std::uint8_t* const keyStore = keys();
    std::int32_t* const valueStore = values();
    std::memmove(keyStore + index + 1, keyStore + index, oldSize - index);
    std::memmove(valueStore + index + 1, valueStore + index,
                 (oldSize - index) * sizeof(std::int32_t));
    keyStore[index] = key;
    valueStore[index] = value;
}

} // namespace diversity
