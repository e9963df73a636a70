#pragma once
// A panel's surroundings for the window tests: a temporary program folder with the port
// library, MEK.INI and Mek's description tables, the current folder inside it, and the
// simulated station controller on a pseudo-terminal linked as COM5.
#include "link/ui/FormConnect.h"
#include "panel/ui/Mekushka.h"
#include "tests/support/pty_port.h"
#include "tests/support/qt/shots.h"
#include "tests/support/sim_controller.h"
#include "tests/support/sim_station.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

namespace paneltest {

namespace fs = std::filesystem;

inline fs::path BinDir() {
    const char* bin = std::getenv("SL_BIN_DIR");
    return bin ? fs::path(bin) : fs::path();
}

struct ProgramFolder {
    ProgramFolder() {
        for (const char* sub : {"prog", "work", "drive"})
            fs::create_directory(root / sub);
        fs::create_symlink(BinDir() / "libkvint.so", root / "prog" / "libkvint.so");
        fs::create_directory(root / "prog" / "Tables");
        fs::copy_file(BinDir() / "Tables" / "mek.db", root / "prog" / "Tables" / "mek.db");
        testsupport::WriteText(root / "prog" / "MEK.INI", "[port]\r\nname=COM5\r\nincrease=1\r\n");
    }

    testsupport::TempDir dir;
    const fs::path& root = dir.path();
};

// The current folder and the drive root inside a program folder for the test's duration.
struct PanelFixture : ::testing::Test {
    std::shared_ptr<testsupport::SimController>
    Controller(testsupport::SimControllerOptions options = {}) {
        return std::make_shared<testsupport::SimController>(testsupport::ShippedMekTables(),
                                                            options);
    }

    ProgramFolder folder;
    const fs::path& root = folder.root;
    testsupport::ScopedEnv drive{"STATIONLOG_DRIVE", (root / "drive").string()};
    testsupport::InFolder cwd{root / "work"};
    testsupport::PortMap map;
    testsupport::PtyPort pty{map, 5};
};

// Mek's connection window with the panel, in the fixture's program folder.
struct MekFormFixture : PanelFixture {
    std::unique_ptr<stationlink::TFormConnect> MakeForm() {
        stationlink::ConnectVariant variant = stationlink::MekVariant();
        variant.panel = panel::MekPanelFactory();
        return std::make_unique<stationlink::TFormConnect>(variant, root / "prog" / "mek",
                                                           root / "work");
    }
    static panel::TSaveForm* Panel(const stationlink::TFormConnect& form) {
        return dynamic_cast<panel::TSaveForm*>(form.PanelWindow());
    }
};

// A picture of a window, to be looked at.
inline void SaveShot(QWidget* w, const char* name) {
    EXPECT_TRUE(qttest::SaveShot(w, name)) << qttest::ShotDir() / name;
}

} // namespace paneltest
