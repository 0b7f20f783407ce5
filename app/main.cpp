#include "ParvexApplication.h"
#include "ParvexUnit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

constexpr char const* helpText =
    "Usage: parvex [--help | --version]\n"
    "Opens the Parvex window: type strings into its grid, one character per cell and one\n"
    "string per row, to see their substring diversity and nucleotide diversity.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";
constexpr char const* versionText = "parvex " PARVEX_VERSION "\n";

// The text that `--help` or `--version` asks for, the first of them given; null for none.
// Any other argument is left to Qt, which ignores what it does not know.
const char* requestedInformation(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            return helpText;
        if (std::strcmp(argv[i], "--version") == 0)
            return versionText;
    }
    return nullptr;
}

// Exit status after writing `text` to standard output, which may be a full disk or a closed pipe.
int printInformation(const char* text) {
    if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0)
        return EXIT_SUCCESS;
    std::fprintf(stderr, "parvex: cannot write to standard output\n");
    return EXIT_FAILURE;
}

// Qt's default platform aborts with several lines of advice when there is no display to
// connect to; a user is better served by one line that says how to run the program anyway.
// A platform chosen explicitly, by variable or argument, and a display that is named but
// cannot be reached, are left to Qt.
bool displayAvailable(int argc, char* argv[]) {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return true;
    }
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    // Answered before Qt starts, so that they need no display.
    if (const char* information = requestedInformation(argc, argv))
        return printInformation(information);
    if (!displayAvailable(argc, argv)) {
        std::fprintf(stderr,
                     "parvex: no display to open its window on; run it on a desktop, or headless "
                     "with: xvfb-run -a %s\n",
                     argv[0]);
        return EXIT_FAILURE;
    }
    TparvexApplication application(argc, argv);
    try {
        TparvexForm parvexForm;
        parvexForm.show();
        return application.exec();
    } catch (const std::exception& exception) {
        TparvexApplication::showException(QString::fromLocal8Bit(exception.what()));
    } catch (...) {
        TparvexApplication::showException({});
    }
    return EXIT_FAILURE;
}
