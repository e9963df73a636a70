// Plimo's entry: one copy at a time (shared with Mek), then the connection window, which links
// to the information block and downloads its accumulated information unattended.
#include "platform/paths.h"
#include "platform/qt/app_errors.h"
#include "platform/qt/application.h"
#include "platform/qt/messages.h"
#include "platform/single_instance.h"
#include "reader/FormConnect.h"
#include "reader/Plimo.h"

#include <exception>
#include <filesystem>

namespace {

int Run(const std::filesystem::path& start) {
    plimo::TFormConnect form(platform::currentProgramPath(), start);
    if (form.ExitRequested())
        return 0;
    form.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    // Mek or Plimo is running already: end at once and show nothing.
    const platform::SingleInstanceLock lock(plimo::kInstanceLock);
    if (!lock.acquired())
        return 0;
    platform::Application app(argc, argv);
    // The connection window ends the program when it closes, hidden or not.
    app.setQuitOnLastWindowClosed(false);
    // Plimo has no help file.
    platform::setApplicationTitle(plimo::kTitle);
    // An error that reaches the event loop or this level is shown with the standard error box.
    const platform::ErrorListener errorBox;
    try {
        return Run(std::filesystem::current_path());
    } catch (...) {
        platform::handleUncaught(std::current_exception());
        return 0;
    }
}
