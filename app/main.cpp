#include "ParvexApplication.h"
#include "ParvexUnit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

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
