// Renders Plimo's window offscreen, for looking at it: plimo_shot <folder> writes plimo.png
// there, the download window after an unattended download from the simulated information
// block on a pseudo-terminal.
#include "link/ui/Bsi_fc.h"
#include "link/ui/FormConnect.h"
#include "platform/qt/application.h"
#include "reader/Plimo.h"
#include "tests/support/pty_port.h"
#include "tests/support/qt/qt_helpers.h"
#include "tests/support/road_fixture.h"
#include "tests/support/sim_station.h"
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <filesystem>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Returns 0 once the picture is saved, 1 if the download does not finish or saving fails, and 2
// without a folder argument.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: plimo_shot <folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    platform::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    testsupport::TempDir temp{"prog", "drive", "work"};
    const fs::path& root = temp.path();
    testsupport::WriteText(root / "prog" / "PLIMO.ini", "[port]\r\nname=COM5\r\n");
    testsupport::ScopedEnv drive{"STATIONLOG_DRIVE", (root / "drive").string()};
    testsupport::PortMap map;
    // The number must match COM5 in PLIMO.ini above.
    testsupport::PtyPort pty{map, 5};
    const testsupport::RoadMemory memory = testsupport::MakeRoadMemory();
    testsupport::SimStation station{pty, {.devices = {testsupport::kRoadDevice}}};
    // The memory is filled before the form exists, since the download starts with nobody pressing
    // anything. The form is also declared last, so it is destroyed before the station and the port
    // it talks to.
    station.SetBlocks(testsupport::kRoadDevice, 1, memory.blocks);

    stationlink::TFormConnect form(plimo::PlimoVariant(), root / "prog" / "plimo", root / "work");
    form.show();
    const bool done = qttest::RunEventsUntil(
        [&] {
            // Polled while events run: the window and its writer may not exist yet, so both are
            // tested before the state is read.
            const stationlink::TFC_BSI* w = form.DownloadWindow();
            return w && w->Writer() && w->Writer()->State() == stationlink::kWriterFinished;
        },
        30s);
    if (!done) {
        std::fprintf(stderr, "plimo_shot: the download did not finish\n");
        return 1;
    }
    // Lets pending repaints happen, so that the picture shows the finished state.
    qttest::RunEventsFor(200ms);
    QWidget* w = form.DownloadWindow();
    return w->grab().save(QString::fromStdString((out / "plimo.png").string())) ? 0 : 1;
}
