#include "platform/qt/application.h"

#include "platform/qt/app_errors.h"

namespace platform {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleUncaught(std::current_exception());
        return false;
    }
}

} // namespace platform
