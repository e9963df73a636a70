#pragma once
// One program folder as a user has it, for the end-to-end roads: Info's (its description and
// Data), copies of the link programs with the port library and their port settings, a drive
// root, a lock folder and a message log of its own, and a pseudo-terminal linked as the port
// that the settings name, for the simulated station at its far end.
#include "tests/support/child_program.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/pty_port.h"
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace e2etest {

namespace fs = std::filesystem;

class Installation {
public:
    Installation(std::string_view description, int port) : info(description), pty(map, port) {
        const char* bin = std::getenv("SL_BIN_DIR");
        const fs::path binDir = bin ? bin : "";
        for (const char* program : {"plimo", "mek", "libkvint.so"})
            fs::copy_file(binDir / program, dir() / program);
        fs::create_directories(dir() / "Tables");
        fs::copy_file(binDir / "Tables" / "mek.db", dir() / "Tables" / "mek.db");
        const std::string settings = "[port]\r\nname=COM" + std::to_string(port) + "\r\n";
        testsupport::WriteText(dir() / "PLIMO.ini", settings);
        testsupport::WriteText(dir() / "mek.INI", settings + "increase=1\r\n");
        fs::create_directories(dir() / "run");
        fs::permissions(dir() / "run", fs::perms::owner_all);
    }

    const fs::path& dir() const { return info.dir(); }
    // The incoming folder as the link programs name it.
    fs::path Incoming() const { return info.driveDir() / "MailMEK"; }
    fs::path MessageLog() const { return dir() / "messages.log"; }
    std::string Messages() const { return testsupport::ReadText(MessageLog()); }

    // A program of the folder started offscreen from the folder, its message boxes logged.
    std::unique_ptr<testsupport::ChildProgram> Start(const char* program) const {
        const std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen",
                                           "STATIONLOG_DRIVE=" + info.driveDir().string(),
                                           "XDG_RUNTIME_DIR=" + (dir() / "run").string(),
                                           "STATIONLOG_MESSAGE_LOG=" + MessageLog().string()};
        return std::make_unique<testsupport::ChildProgram>(dir() / program, dir(), env);
    }

    testsupport::ProgramFolder info; // STATIONLOG_DRIVE names its drive root meanwhile
    testsupport::PortMap map;        // inherited by the programs
    testsupport::PtyPort pty;
};

} // namespace e2etest
