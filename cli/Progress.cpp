/*
 * Redraws one status line on standard error from a background thread while callers update what it
 * shows. The counters are atomics, while the step text, the drawn line and the output are guarded
 * by the mutex, so a report cannot land in the middle of a redraw. Stopping joins the thread
 * before the last erase, so nothing is drawn after it.
 */
#include "Progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace measure {

using namespace std::chrono_literals;

TProgress::TProgress(bool enabled, std::size_t files) : enabled_(enabled), files_(files) {
    if (enabled_)
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

TProgress::~TProgress() {
    stop();
}

void TProgress::stop() {
    if (!thread_.joinable())
        return;
    // Joined before the mutex is taken: the thread must reacquire it to leave its wait, so joining
    // with it held would deadlock.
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
    // The predicate is never true, so the wait ends by timeout or stop request; the mutex is free
    // meanwhile.
    wake_.wait_for(lock, stop, 1s, [] { return false; });
    while (!stop.stop_requested()) {
        draw();
        wake_.wait_for(lock, stop, 200ms, [] { return false; });
    }
}

namespace {

std::size_t terminalColumns() {
    winsize size{};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

} // namespace

// "\r" returns to the start of the line and "\x1b[K" clears the rest of it. The line is kept
// shorter than the terminal, since a wrapped line could not be redrawn in place.
void TProgress::draw() {
    char counts[96];
    std::snprintf(counts, sizeof counts, "%zu/%zu files, %.1f MB read, ", filesDone_.load(), files_,
                  static_cast<double>(bytesRead_.load()) / 1e6);
    std::string line = counts + step_;
    // 80 columns leave at most 79 bytes; the width is at least 1, so the subtraction cannot wrap.
    line.resize(std::min(line.size(), terminalColumns() - 1));
    // After an erase shown_ is false, so even an unchanged line is drawn again.
    if (shown_ && line == drawn_)
        return;
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
    drawn_ = std::move(line);
    shown_ = true;
}

// The mutex must be held by the caller.
void TProgress::erase() {
    if (!shown_)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

} // namespace measure
