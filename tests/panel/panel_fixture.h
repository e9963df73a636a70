#pragma once
// A panel's surroundings for the window tests: a temporary program folder with the port
// library, MEK.INI and Mek's description tables, the current folder inside it, and the
// simulated station controller on a pseudo-terminal linked as COM5.
#include "tests/db/temp_dir.h"
#include "tests/support/pty_port.h"
#include "tests/support/sim_controller.h"
#include "tests/support/sim_station.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

namespace paneltest {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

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
        WriteFile(root / "prog" / "MEK.INI", "[port]\r\nname=COM5\r\nincrease=1\r\n");
    }

    dbtest::TempDir dir;
    const fs::path& root = dir.path();
};

// The current folder and the drive root inside a program folder for the test's duration.
struct PanelFixture : ::testing::Test {
    PanelFixture() {
        ::setenv("STATIONLOG_DRIVE", (root / "drive").c_str(), 1);
        oldCwd = fs::current_path();
        fs::current_path(root / "work");
    }
    ~PanelFixture() override {
        fs::current_path(oldCwd);
        ::unsetenv("STATIONLOG_DRIVE");
    }
    std::shared_ptr<testsupport::SimController>
    Controller(testsupport::SimControllerOptions options = {}) {
        return std::make_shared<testsupport::SimController>(testsupport::ShippedMekTables(),
                                                            options);
    }

    ProgramFolder folder;
    const fs::path& root = folder.root;
    fs::path oldCwd;
    testsupport::PortMap map;
    testsupport::PtyPort pty{map, 5};
};

} // namespace paneltest
