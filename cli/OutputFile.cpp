#include "OutputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace measure {
namespace {

namespace fs = std::filesystem;

class TWriteError : public std::runtime_error {
public:
    TWriteError(const std::string& path, int error)
        : std::runtime_error("cannot write " + path + ": " + std::strerror(error)) {}
};

// Closes the descriptor unless it was handed on.
class TDescriptor {
public:
    explicit TDescriptor(int fd) : fd_(fd) {}
    ~TDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now; returns 0 or the error.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Returns 0 or the error of the first write that failed.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// /dev/stdout and /proc/self/fd/N lead to a descriptor the program already holds, perhaps
// onto a regular file; renaming over them would replace the name, not write where it leads.
bool namesOpenDescriptor(const std::string& path) {
    std::error_code ignored;
    const std::string absolute = fs::absolute(path, ignored).lexically_normal().string();
    return absolute.starts_with("/dev/") || absolute.starts_with("/proc/");
}

void writeInPlace(const std::string& path, std::string_view bytes) {
    TDescriptor file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (file.get() < 0)
        throw TWriteError(path, errno);
    if (const int error = writeAll(file.get(), bytes); error != 0)
        throw TWriteError(path, error);
    if (const int error = file.close(); error != 0)
        throw TWriteError(path, error);
}

// Creates a new file beside `target`, readable and writable as a new file would be (the
// umask applies), and returns its name and descriptor.
std::pair<std::string, int> createTemporaryBeside(const fs::path& target) {
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (int attempt = 0;; ++attempt) {
        std::string leaf = ".";
        leaf += target.filename().string();
        leaf += ".parvex-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        const fs::path name = directory / leaf;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return {name.string(), fd};
        if (errno != EEXIST || attempt == 100)
            throw TWriteError(target.string(), errno);
    }
}

void writeByRename(const std::string& path, const fs::path& target, std::optional<mode_t> keptMode,
                   std::string_view bytes) {
    const auto [temporary, fd] = createTemporaryBeside(target);
    TDescriptor file(fd);
    int error = keptMode && ::fchmod(fd, *keptMode) != 0 ? errno : 0;
    if (error == 0)
        error = writeAll(fd, bytes);
    if (const int closing = file.close(); error == 0)
        error = closing;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        throw TWriteError(path, error);
    }
}

} // namespace

void writeOutputFile(const std::string& path, std::string_view bytes) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno != ENOENT)
            throw TWriteError(path, errno);
        writeByRename(path, path, std::nullopt, bytes);
        return;
    }
    if (S_ISDIR(status.st_mode))
        throw TWriteError(path, EISDIR);
    if (!S_ISREG(status.st_mode) || namesOpenDescriptor(path)) {
        writeInPlace(path, bytes);
        return;
    }
    std::error_code error;
    const fs::path target = fs::canonical(path, error);
    if (error)
        throw TWriteError(path, error.value());
    writeByRename(path, target, status.st_mode & 07777, bytes);
}

} // namespace measure
