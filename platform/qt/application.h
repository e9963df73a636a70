#pragma once
// The programs' application object: every error that escapes an event handler reaches the
// uncaught-error policy (platform/qt/app_errors.h) instead of ending the program.
#include <QApplication>

namespace platform {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace platform
