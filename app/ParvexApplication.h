#pragma once

#include <QApplication>

// The application object. An exception that escapes an event handler is shown in the standard
// error box and the event loop carries on; Qt alone would terminate the program.
class TparvexApplication : public QApplication {
    Q_OBJECT

public:
    TparvexApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows `message` in the standard error box, modally.
    static void showException(const QString& message);
};
