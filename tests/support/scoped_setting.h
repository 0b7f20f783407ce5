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

} // namespace reference
