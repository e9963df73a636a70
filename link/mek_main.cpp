// Mek's entry: one copy at a time (shared with the reader program), then the connection window.
#include "link/ui/FormConnect.h"
#include "platform/paths.h"
#include "platform/qt/app_errors.h"
#include "platform/qt/application.h"
#include "platform/qt/messages.h"
#include "platform/single_instance.h"

#include <exception>
#include <filesystem>

int main(int argc, char** argv) {
    // Mek or the reader is running already: end at once and show nothing.
    const platform::SingleInstanceLock lock("TFormConnect");
    if (!lock.acquired())
        return 0;
    platform::Application app(argc, argv);
    // The connection window ends the program when it closes, hidden or not.
    app.setQuitOnLastWindowClosed(false);
    platform::setApplicationTitle("Вас приветствует МЕК!");
    // An error that reaches the event loop or this level is shown with the standard error box.
    const platform::ErrorListener errorBox;
    try {
        const std::filesystem::path start = std::filesystem::current_path();
        app.setProperty("HelpFile", QString::fromStdString((start / "HelpMek.hlp").string()));
        stationlink::TFormConnect form(platform::currentProgramPath(), start);
        if (form.ExitRequested())
            return 0;
        form.show();
        return QApplication::exec();
    } catch (...) {
        platform::handleUncaught(std::current_exception());
    }
    return 0;
}
