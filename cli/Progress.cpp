#include "Progress.h"

#include <chrono>
#include <cstdio>

namespace measure {

using namespace std::chrono_literals;

TProgress::TProgress(bool enabled, std::size_t files) : enabled_(enabled), files_(files) {
    if (enabled_)
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

TProgress::~TProgress() {
    if (!enabled_)
        return;
    thread_.request_stop();
    thread_.join();
    std::lock_guard lock(mutex_);
    erase();
}

void TProgress::setStep(std::string step) {
    std::lock_guard lock(mutex_);
    step_ = std::move(step);
}

void TProgress::fileDone() {
    ++filesDone_;
}

void TProgress::report(const std::string& line) {
    std::lock_guard lock(mutex_);
    erase();
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void TProgress::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, stop, 1s, [] { return false; });
    while (!stop.stop_requested()) {
        draw();
        wake_.wait_for(lock, stop, 200ms, [] { return false; });
    }
}

// "\r" returns to the start of the line and "\x1b[K" clears the rest of it.
void TProgress::draw() {
    const double megabytes = static_cast<double>(bytesRead_.load()) / 1e6;
    std::fprintf(stderr, "\r%zu/%zu files, %.1f MB read, %s\x1b[K", filesDone_.load(), files_,
                 megabytes, step_.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void TProgress::erase() {
    if (!shown_)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

} // namespace measure
