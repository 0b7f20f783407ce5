#pragma once

// Where an output file goes. A regular file is never left half written: the output goes to a
// temporary file beside it, which replaces it only once complete (through a symbolic link, the
// file it names, keeping its permissions), and which a failure, an interrupt (SIGINT, SIGHUP)
// or a termination (SIGTERM) removes, leaving any earlier file as it was. Standard output
// ("-"), a device or a pipe is written in place.

#include <stdexcept>
#include <string>
#include <string_view>

namespace measure {

// "cannot write TARGET: why", with the system's reason.
class TWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether `target` names this process's standard output ("-", /dev/stdout, /dev/fd/1,
// /proc/self/fd/1), which TOutputFile writes in place.
[[nodiscard]] bool namesStandardOutput(const std::string& target);

class TOutputFile {
public:
    // Opens `target` for writing; throws TWriteError.
    explicit TOutputFile(std::string target);
    // Removes the temporary file unless commit() has run.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Writes all of `bytes`; throws TWriteError.
    void write(std::string_view bytes);
    // Closes the file and puts the finished output in place of the target; throws TWriteError.
    void commit();

private:
    [[noreturn]] void fail(int error) const;
    void discard() noexcept;

    std::string target_;
    std::string replaced_;  // the file the finished output replaces
    std::string temporary_; // empty when written in place
    int fd_ = -1;
    bool ownsFd_ = false;
};

// Writes the whole of `bytes` to `path` as a TOutputFile.
void writeOutputFile(const std::string& path, std::string_view bytes);

} // namespace measure
