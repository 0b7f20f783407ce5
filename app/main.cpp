#include "ParvexApplication.h"
#include "ParvexUnit.h"

#include <cstdlib>
#include <exception>

int main(int argc, char* argv[]) {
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
