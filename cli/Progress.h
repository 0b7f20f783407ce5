#pragma once

// A progress line on standard error for runs that take more than about a second.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace measure {

// While enabled (standard error is a terminal), a thread redraws one line in place with the
// files done, the bytes read and the current step, starting a second after construction so
// that quick runs show nothing. Error lines go through report(), which clears the progress
// line first. The line is erased when the object is destroyed.
class TProgress {
public:
    TProgress(bool enabled, std::size_t files);
    ~TProgress();
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    void setStep(std::string step);
    void fileDone();
    std::atomic<std::uint64_t>& bytesRead() { return bytesRead_; }
    // Writes one line to standard error.
    void report(const std::string& line);

private:
    void run(std::stop_token stop);
    void draw();
    void erase();

    const bool enabled_;
    const std::size_t files_;
    std::atomic<std::size_t> filesDone_ = 0;
    std::atomic<std::uint64_t> bytesRead_ = 0;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::string step_;
    bool shown_ = false;
    std::jthread thread_;
};

} // namespace measure
