#include "ParvexApplication.h"

#include <QMessageBox>

#include <exception>

TparvexApplication::TparvexApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Names the installed desktop entry, from which Wayland desktops take the icon and name.
    setDesktopFileName(QStringLiteral("parvex"));
}

bool TparvexApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& exception) {
        showException(QString::fromLocal8Bit(exception.what()));
    } catch (...) {
        showException({});
    }
    return false;
}

void TparvexApplication::showException(const QString& message) {
    QMessageBox::critical(activeWindow(), applicationDisplayName(), message);
}
