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
// that quick runs show nothing. Error lines and results are written through report() and
// clearedFor(), which clear the progress line first.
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
    // Runs `write`, which writes to standard output, with the progress line cleared, since
    // both streams usually go to the same terminal.
    template <class Write> void clearedFor(Write write) {
        std::lock_guard lock(mutex_);
        erase();
        write();
    }
    // Ends the progress line for good; the destructor does the same.
    void stop();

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
    std::string drawn_;
    bool shown_ = false;
    std::jthread thread_;
};

} // namespace measure
