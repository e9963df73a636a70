// Programs and help files beside the running program: found there only, started by their
// absolute paths, and a missing one or one that cannot start said in a box.
#include "platform/qt/launch.h"
#include "platform/qt/messages.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace fs = std::filesystem;

namespace {

struct Started {
    std::string program;
    std::vector<std::string> arguments;
    std::string workingDir;
};

// Nothing is really launched here: each case hands in a starter that records the call and gives a
// scripted answer. What is tested is the checks made before the starter is asked and the text
// shown when either of them refuses.
TEST(Launch, FilesBesideTheProgramStartOrAreSaid) {
    testsupport::TempDir dir;
    const fs::path program = dir.path() / "info";
    // Upper case on disk, asked for below as "info.chm", so the lookup has to ignore case and
    // return the name as it is on disk.
    testsupport::WriteText(dir.path() / "INFO.CHM", "help");
    testsupport::WriteText(dir.path() / "plimo", "#!/bin/sh\n");
    fs::permissions(dir.path() / "plimo", fs::perms::owner_all);
    // Readable and writable but without the execute bit, which leads to the EACCES text below.
    testsupport::WriteText(dir.path() / "mek", "not executable");
    fs::permissions(dir.path() / "mek", fs::perms::owner_read | fs::perms::owner_write);
    // The link exists but its target does not, which has a message of its own, apart from "not
    // found".
    fs::create_symlink(dir.path() / "nothing", dir.path() / "gone");
    EXPECT_EQ(platform::besideProgram(program, "info.chm"), dir.path() / "INFO.CHM");
    // With no match the name comes back joined as asked, so there is still a full path to put in
    // the message.
    EXPECT_EQ(platform::besideProgram(program, "HelpMek.hlp"), dir.path() / "HelpMek.hlp");

    struct Case {
        const char* what;
        std::function<bool(const platform::ProgramStarter&)> run;
        // True also in the cases where the starter must not be asked, so a refusal there can only
        // come from the checks before it.
        bool starts;  // what the starter answers
        bool started; // whether it was asked
        // Empty means success: the call returns true and no box is shown.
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
         false, true, "Не удалось запустить программу " + plimo + " (execv: Exec format error)."},
        {"not executable",
         [&](auto& s) { return platform::startProgramFile(dir.path() / "mek", "/", s); }, true,
         false,
         "Не удалось запустить программу " + (dir.path() / "mek").string() +
             ": нет права на запуск (" + std::strerror(EACCES) + ")."},
        {"a folder", [&](auto& s) { return platform::startProgramFile(dir.path(), "/", s); }, true,
         false,
         "Не удалось запустить программу " + dir.path().string() + ": это не файл программы."},
        {"a link to nothing",
         [&](auto& s) { return platform::startProgramFile(dir.path() / "gone", "/", s); }, true,
         false,
         "Не удалось запустить программу " + (dir.path() / "gone").string() +
             ": это ссылка на файл, которого нет."},
        {"no program",
         [&](auto& s) { return platform::startProgramFile(dir.path() / "none", "/", s); }, true,
         false, "Программа не найдена: " + (dir.path() / "none").string()},
    };
    platform::setApplicationTitle("Info");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so shown holds only the boxes of this case.
        platform::ScriptedMessages script;
        std::vector<Started> started;
        const platform::ProgramStarter starter =
            [&](const std::string& p, const std::vector<std::string>& a, const std::string& d) {
                started.push_back({p, a, d});
                // The reason appears in brackets when a program fails to start; for a help file
                // the message names xdg-open instead.
                return platform::StartOutcome(c.starts, c.starts ? "" : "execv: Exec format error");
            };
        EXPECT_EQ(c.run(starter), c.said.empty());
        EXPECT_EQ(started.size(), c.started ? 1u : 0u);
        if (c.said.empty()) {
            EXPECT_TRUE(script.shown.empty());
        } else {
            // Stops here when no box came, since shown[0] is read next.
            ASSERT_EQ(script.shown.size(), 1u);
            EXPECT_EQ(script.shown[0].text, c.said);
            EXPECT_EQ(script.shown[0].caption, "Info");
        }
    }
}

} // namespace

namespace {

// The system's own start: a program that is there and may be run but that the system refuses
// is said with the system's reason.
TEST(Launch, AProgramTheSystemRefusesIsSaidWithTheReason) {
    testsupport::TempDir dir;
    const fs::path program = dir.path() / "plimo";
    // The first line names an interpreter that does not exist. The file itself is present and
    // executable, so it passes the checks made beforehand and only execv fails.
    testsupport::WriteText(program, "#!" + (dir.path() / "no-interpreter").string() + "\n");
    fs::permissions(program, fs::perms::owner_all);
    platform::setApplicationTitle("Info");
    platform::ScriptedMessages script;
    // No starter is passed, so the real one is used.
    EXPECT_FALSE(platform::startProgramFile(program, dir.path().string()));
    ASSERT_EQ(script.shown.size(), 1u);
    // The system's words follow in the language of the locale.
    const std::string text = script.shown[0].text;
    // Only the part before the system's reason is compared word for word.
    const std::string head = "Не удалось запустить программу " + program.string() + " (execv: ";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // The closing ")." takes two characters, so anything longer means that a reason was really
    // given.
    EXPECT_GT(text.size(), head.size() + 2);
    EXPECT_TRUE(text.ends_with(").")) << text;
}

} // namespace
