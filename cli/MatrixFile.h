#pragma once

// Where a distance matrix goes. A regular file is never left half written: the matrix goes to
// a temporary file beside it, which replaces it only once complete, and which a failure, an
// interrupt (SIGINT, SIGHUP) or a termination (SIGTERM) removes, leaving any earlier file as it
// was. Standard output ("-"), a device or a pipe is written in place.

#include <string>
#include <string_view>

namespace measure {

class TMatrixFile {
public:
    // Opens `target` for writing; throws readers::TInputError "cannot write TARGET: why".
    explicit TMatrixFile(std::string target);
    // Removes the temporary file unless commit() has run.
    ~TMatrixFile();
    TMatrixFile(const TMatrixFile&) = delete;
    TMatrixFile& operator=(const TMatrixFile&) = delete;

    // Writes all of `bytes`; throws readers::TInputError "cannot write TARGET: why".
    void write(std::string_view bytes);
    // Closes the file and puts the finished matrix in place of the target.
    void commit();

private:
    [[noreturn]] void fail(int error) const;
    void discard() noexcept;

    std::string target_;
    std::string replaced_;  // the file the finished matrix replaces
    std::string temporary_; // empty when written in place
    int fd_ = -1;
    bool ownsFd_ = false;
};

} // namespace measure
