#pragma once

// Changes one of the library's tuning settings for the lifetime of an object, so that a test
// can steer a population onto one engine and leave the setting as it found it.

#include <cstddef>

namespace reference {

// `get` and `set` read and write the setting.
template <auto get, auto set> class ScopedSetting {
public:
    explicit ScopedSetting(std::size_t value) : saved_(get()) { set(value); }
    ~ScopedSetting() { set(saved_); }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    std::size_t saved_;
};

// The same for a setting object that has get() and set().
template <auto& setting> class ScopedLength {
public:
    explicit ScopedLength(std::size_t value) : saved_(setting.get()) { setting.set(value); }
    ~ScopedLength() { setting.set(saved_); }
    ScopedLength(const ScopedLength&) = delete;
    ScopedLength& operator=(const ScopedLength&) = delete;

private:
    std::size_t saved_;
};

} // namespace reference
