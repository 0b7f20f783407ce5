// parvex-statistics-doc FILE: writes docs/statistics.md from the statistics table to FILE;
// with --check, tells whether FILE is what it would write.

#include "measurement/StatisticsText.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// The comparison is byte for byte in binary mode, so a difference in line endings alone counts as
// a mismatch.
int check(const char* path, const std::string& markdown) {
    std::ifstream in(path, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    // A file that did not open reads as empty text, and the stream's failed state tells it from an
    // empty file.
    if (!in || written != markdown) {
        std::cerr << "parvex-statistics-doc: " << path
                  << " is not the statistics table's: run cmake --build BUILD --target "
                     "statistics-doc, and commit it\n";
        return 1;
    }
    return 0;
}

int write(const char* path, const std::string& markdown) {
    std::ofstream out(path, std::ios::binary);
    // Flushing here brings out an error in writing buffered text while it can still change the
    // exit status, since the destructor reports nothing.
    if (!(out << markdown) || !out.flush()) {
        std::cerr << "parvex-statistics-doc: cannot write " << path << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string markdown = measure::statisticsMarkdown();
    if (argc == 2)
        return write(argv[1], markdown);
    if (argc == 3 && std::string_view(argv[1]) == "--check")
        return check(argv[2], markdown);
    std::cerr << "usage: parvex-statistics-doc [--check] FILE\n";
    return 2;
}
