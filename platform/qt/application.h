#pragma once
// The programs' application object: every error that escapes an event handler reaches the
// uncaught-error policy (platform/qt/app_errors.h) instead of ending the program, and Qt's own
// texts (standard buttons, dialogs, the file dialogs' lists) are in Russian.
#include <QApplication>
#include <QTranslator>

namespace platform {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Whether Qt's Russian translations were found and installed.
    bool Translated() const { return translated_; }

private:
    QTranslator translator_;
    bool translated_ = false;
};

} // namespace platform
