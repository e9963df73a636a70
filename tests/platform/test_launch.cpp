// Programs and help files beside the running program: found there only, started by their
// absolute paths, and a missing one or one that cannot start said in a box.
#include "platform/qt/launch.h"
#include "platform/qt/messages.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;

namespace {

struct Started {
    std::string program;
    std::vector<std::string> arguments;
    std::string workingDir;
};

TEST(Launch, FilesBesideTheProgramStartOrAreSaid) {
    testsupport::TempDir dir;
    const fs::path program = dir.path() / "info";
    testsupport::WriteText(dir.path() / "INFO.CHM", "help");
    testsupport::WriteText(dir.path() / "plimo", "#!/bin/sh\n");
    fs::permissions(dir.path() / "plimo", fs::perms::owner_all);
    testsupport::WriteText(dir.path() / "mek", "not executable");
    EXPECT_EQ(platform::besideProgram(program, "info.chm"), dir.path() / "INFO.CHM");
    EXPECT_EQ(platform::besideProgram(program, "HelpMek.hlp"), dir.path() / "HelpMek.hlp");

    struct Case {
        const char* what;
        std::function<bool(const platform::ProgramStarter&)> run;
        bool starts;  // what the starter answers
        bool started; // whether it was asked
        std::string said;
    };
    const std::string help = (dir.path() / "INFO.CHM").string();
    const std::string plimo = (dir.path() / "plimo").string();
    const Case cases[] = {
        {"help file", [&](auto& s) { return platform::openHelpFile(dir.path() / "INFO.CHM", s); },
         true, true, ""},
        {"no opener", [&](auto& s) { return platform::openHelpFile(dir.path() / "INFO.CHM", s); },
         false, true, "Не удалось открыть файл справки " + help + ": нет программы xdg-open."},
        {"no help file",
         [&](auto& s) { return platform::openHelpFile(dir.path() / "HelpMek.hlp", s); }, true,
         false, "Файл справки не найден: " + (dir.path() / "HelpMek.hlp").string()},
        {"a help folder", [&](auto& s) { return platform::openHelpFile(dir.path(), s); }, true,
         false, "Файл справки не найден: " + dir.path().string()},
        {"program", [&](auto& s) { return platform::startProgramFile(plimo, "/", s); }, true, true,
         ""},
        {"program that fails", [&](auto& s) { return platform::startProgramFile(plimo, "/", s); },
         false, true, "Не удалось запустить программу " + plimo},
        {"not executable",
         [&](auto& s) { return platform::startProgramFile(dir.path() / "mek", "/", s); }, true,
         false, "Программа не найдена: " + (dir.path() / "mek").string()},
        {"no program",
         [&](auto& s) { return platform::startProgramFile(dir.path() / "none", "/", s); }, true,
         false, "Программа не найдена: " + (dir.path() / "none").string()},
    };
    platform::setApplicationTitle("Info");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScriptedMessages script;
        std::vector<Started> started;
        const platform::ProgramStarter starter =
            [&](const std::string& p, const std::vector<std::string>& a, const std::string& d) {
                started.push_back({p, a, d});
                return c.starts;
            };
        EXPECT_EQ(c.run(starter), c.said.empty());
        EXPECT_EQ(started.size(), c.started ? 1u : 0u);
        if (c.said.empty()) {
            EXPECT_TRUE(script.shown.empty());
        } else {
            ASSERT_EQ(script.shown.size(), 1u);
            EXPECT_EQ(script.shown[0].text, c.said);
            EXPECT_EQ(script.shown[0].caption, "Info");
        }
    }
}

} // namespace
