#include "OutputFile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace measure {

namespace {

namespace fs = std::filesystem;

// The signals that end the program (an interrupt, a termination, a closed terminal): each
// removes the temporary file first.
constexpr std::array<int, 3> ENDING_SIGNALS = {SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, ENDING_SIGNALS.size()> previousActions;
// The temporary file to remove, or null. An atomic pointer, since a handler may read nothing
// that is half written.
std::atomic<const char*> pendingTemporary{nullptr};

// Removes the temporary file, then ends the program by the same signal, so that the shell
// reports it as interrupted (status 130, 143 or 129) and a script around it stops too.
extern "C" void removeTemporaryAndEnd(int signal) {
    if (const char* temporary = pendingTemporary.load())
        unlink(temporary);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void removeTemporaryOnSignals() {
    struct sigaction action = {};
    action.sa_handler = removeTemporaryAndEnd;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i) {
        sigaction(ENDING_SIGNALS[i], nullptr, &previousActions[i]);
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (previousActions[i].sa_handler != SIG_IGN)
            sigaction(ENDING_SIGNALS[i], &action, nullptr);
    }
}

void restoreSignals() {
    for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i)
        sigaction(ENDING_SIGNALS[i], &previousActions[i], nullptr);
}

// Holds back the ending signals for as long as it lives; they are delivered when it ends.
class TEndingSignalsHeld {
public:
    TEndingSignalsHeld() {
        sigset_t ending;
        sigemptyset(&ending);
        for (const int signal : ENDING_SIGNALS)
            sigaddset(&ending, signal);
        pthread_sigmask(SIG_BLOCK, &ending, &previous_);
    }
    ~TEndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    TEndingSignalsHeld(const TEndingSignalsHeld&) = delete;
    TEndingSignalsHeld& operator=(const TEndingSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// The descriptor that `target` names when it is one this process already holds: "-" and
// /dev/stdout for standard output, /dev/stderr, /dev/fd/N and /proc/self/fd/N. Reopening
// those by name would truncate or overwrite what a shell set up (`>>`, a file already
// written to).
std::optional<int> heldDescriptor(const std::string& target) {
    if (target == "-" || target == "/dev/stdout")
        return STDOUT_FILENO;
    if (target == "/dev/stderr")
        return STDERR_FILENO;
    for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::string_view rest = std::string_view(target).substr(
            target.starts_with(prefix) ? prefix.size() : target.size());
        if (!rest.empty() && rest.size() < 9 &&
            rest.find_first_not_of("0123456789") == std::string_view::npos)
            return std::stoi(std::string(rest));
    }
    return std::nullopt;
}

mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool namesStandardOutput(const std::string& target) {
    return heldDescriptor(target) == STDOUT_FILENO;
}

TOutputFile::TOutputFile(std::string target) : target_(std::move(target)) {
    if (const std::optional<int> held = heldDescriptor(target_)) {
        fd_ = *held;
        return;
    }
    struct stat status = {};
    const bool exists = ::stat(target_.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        // A device or a pipe: there is no file to replace.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0)
            fail(errno);
        ownsFd_ = true;
        return;
    }
    // Through a symbolic link, the file it names is replaced and the link kept.
    std::error_code ignored;
    const fs::path resolved = exists && fs::is_symlink(target_, ignored)
                                  ? fs::canonical(target_, ignored)
                                  : fs::path(target_);
    replaced_ = resolved.empty() ? target_ : resolved.string();
    const fs::path where = fs::path(replaced_);
    std::string hidden = where.filename().string();
    hidden.insert(0, 1, '.');
    temporary_ = (where.parent_path() / (hidden + ".XXXXXX")).string();
    removeTemporaryOnSignals();
    // A signal between the file's creation and its being named to the handler would leave it
    // behind: the ending signals wait until the handler knows it.
    const TEndingSignalsHeld held;
    fd_ = mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear();
        restoreSignals();
        fail(error);
    }
    pendingTemporary = temporary_.c_str();
    ownsFd_ = true;
    if (fchmod(fd_, exists ? status.st_mode & 07777 : newFileMode()) != 0)
        fail(errno);
}

TOutputFile::~TOutputFile() {
    discard();
}

void TOutputFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            fail(errno);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void TOutputFile::commit() {
    if (ownsFd_) {
        ownsFd_ = false;
        if (::close(fd_) != 0)
            fail(errno);
    }
    if (temporary_.empty())
        return;
    if (::rename(temporary_.c_str(), replaced_.c_str()) != 0)
        fail(errno);
    pendingTemporary = nullptr;
    temporary_.clear();
    restoreSignals();
}

void TOutputFile::fail(int error) const {
    throw TWriteError("cannot write " + target_ + ": " + std::strerror(error));
}

void TOutputFile::discard() noexcept {
    if (ownsFd_)
        ::close(fd_);
    ownsFd_ = false;
    if (temporary_.empty())
        return;
    ::unlink(temporary_.c_str());
    pendingTemporary = nullptr;
    temporary_.clear();
    restoreSignals();
}

void writeOutputFile(const std::string& path, std::string_view bytes) {
    TOutputFile file(path);
    file.write(bytes);
    file.commit();
}

} // namespace measure
