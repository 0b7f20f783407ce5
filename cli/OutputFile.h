#pragma once

// Where an output file goes. A regular file is never left half written: the output goes to a
// temporary file beside it, which replaces it only once complete (through a symbolic link, the
// file it names, keeping its permissions), and which a failure, an interrupt (SIGINT, SIGHUP)
// or a termination (SIGTERM) removes, leaving any earlier file as it was. Standard output
// ("-"), a device or a pipe is written in place.

#include <string>
#include <string_view>

namespace measure {

class TOutputFile {
public:
    // Opens `target` for writing; throws readers::TInputError "cannot write TARGET: why".
    explicit TOutputFile(std::string target);
    // Removes the temporary file unless commit() has run.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Writes all of `bytes`; throws readers::TInputError "cannot write TARGET: why".
    void write(std::string_view bytes);
    // Closes the file and puts the finished output in place of the target.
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
