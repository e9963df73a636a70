// Start-up and shutdown: single copy, splash, windows in order, the data module saved at exit.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/ui/WMain.h"
#include "main/views/ui/FmMessage.h"
#include "main/views/ui/FmProgressBar.h"
#include "main/views/ui/WAbout.h"
#include "main/views/ui/WPsw.h"
#include "platform/qt/messages.h"
#include "platform/single_instance.h"
#include "tests/main/store/startup_fixture.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/road_fixture.h"
#include "tests/support/station_db.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

using namespace info;
namespace fs = std::filesystem;

namespace {

// Collects names only, at every depth and relative to dir. The set makes the order of the
// directory walk irrelevant, so two listings are equal when no entry was added or removed. A
// change inside an existing file would not show.
std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(e.path(), dir).string());
    return names;
}

using uitest::runInfo;
using uitest::StartupTest;

} // namespace

TEST_F(StartupTest, EmptyProgramFolderShowsNoInformation) {
    testsupport::ProgramFolder folder("", false);
    fs::remove(folder.dir() / "info.cfg");
    // The checks inside the callback count only if it runs, so the flag proves the main window
    // stage was reached.
    bool reached = false;
    const int code = runInfo(
        folder.programPath(),
        [&] {
            EXPECT_TRUE(WAbout.isNull()); // the splash is gone
            // A null WAbout shows only that the pointer was cleared. The walk over the top-level
            // widgets would also find a splash window that is still alive with nothing pointing to
            // it.
            for (QWidget* top : QApplication::topLevelWidgets())
                EXPECT_FALSE(qobject_cast<TWAbout*>(top)) << "splash still exists";
            ASSERT_TRUE(DM && DM->IsOpen());
            // Must hold before item 0 is read below, since topLevelItem gives null for a missing
            // index. A failed ASSERT leaves only this lambda, and the rest of the test goes on.
            ASSERT_EQ(WMain->TreeMain->topLevelItemCount(), 1);
            EXPECT_EQ(WMain->TreeMain->topLevelItem(0)->text(0).toStdString(), "Нет информации");
            EXPECT_FALSE(WMain->aDeleteFromDb->isEnabled());
            EXPECT_TRUE(WPsw && !WPsw->isVisible());
            EXPECT_TRUE(fmProgressBar && !fmProgressBar->isVisible());
            EXPECT_TRUE(fmMessage && !fmMessage->isVisible());
            EXPECT_EQ(platform::applicationTitle(), "Info");
        },
        &reached);
    EXPECT_TRUE(reached);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(fs::exists(folder.dir() / "Data" / "info.db"));
    EXPECT_TRUE(script.shown.empty());
    // Everything is released at exit.
    EXPECT_FALSE(DM);
    EXPECT_FALSE(Cfg);
    EXPECT_TRUE(WMain.isNull());
    EXPECT_TRUE(WPsw.isNull());
}

TEST_F(StartupTest, StationTreeAndOrganisationSavedAtExit) {
    testsupport::ProgramFolder folder;
    {
        // The inner block ends the life of this data module before runInfo opens the same
        // database.
        auto dm = testsupport::startDm(folder.dir() / "Data");
        testsupport::buildStation(*dm);
    }
    const int code = runInfo(folder.programPath(), [&] {
        EXPECT_EQ(WMain->TreeMain->topLevelItemCount(), 4);
        // Nothing here posts the name. Finding it in the database reopened after the run shows
        // that the shutdown wrote it.
        DM->SetBossName("Управление добычи");
    });
    EXPECT_EQ(code, 0);
    auto dm = testsupport::startDm(folder.dir() / "Data");
    EXPECT_EQ(dm->BossName(), "Управление добычи");
}

// On the first start the Data folder is made, and the same session can already import: the
// description is read and the incoming and archive folders are there.
TEST_F(StartupTest, FirstStartImportsInTheFirstSession) {
    testsupport::ProgramFolder folder(testsupport::RoadDescription(), false);
    const testsupport::RoadMemory memory = testsupport::MakeRoadMemory();
    // The answer is queued before the run because the question comes up inside trigger() below,
    // which returns only after the import has ended.
    script.answer(platform::mrYes); // "Есть новое поступление информации. Обработать? "
    const int code = runInfo(folder.programPath(), [&] {
        const fs::path in = folder.driveDir() / "Mailmek";
        // The test does not make this folder itself, so the start must have done so before the
        // block file can be written.
        ASSERT_TRUE(fs::is_directory(in));
        testsupport::WriteBlocks(in / "Par_1234.0", memory.blocks);
        WMain->aCheckNewData->trigger();
        EXPECT_EQ(DM->CountEd({}), static_cast<std::int64_t>(memory.records.size()));
        EXPECT_GT(WMain->TreeMain->topLevelItemCount(), 0);
        // The count above is not enough: an empty database also shows one top-level item, the "Нет
        // информации" line.
        EXPECT_NE(WMain->TreeMain->topLevelItem(0)->text(0).toStdString(), "Нет информации");
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, "Есть новое поступление информации. Обработать? ");
    EXPECT_TRUE(fs::exists(folder.dir() / "Arcin" / "1.arc"));
    EXPECT_TRUE(testsupport::FileNames(folder.driveDir() / "Mailmek").empty());
}

TEST_F(StartupTest, SecondCopyEndsAtOnceAndTouchesNothing) {
    testsupport::ProgramFolder folder("", false);
    const auto before = listing(folder.dir());
    // Held until the test ends, so RunInfo finds the name taken although both run in one process.
    platform::SingleInstanceLock running("OneOnly");
    ASSERT_TRUE(running.acquired());
    // Calls RunInfo directly: this run ends before there is a main window for a callback to look
    // at.
    EXPECT_EQ(RunInfo(folder.programPath().string()), 1);
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, "Программа INFO уже работает");
    EXPECT_EQ(script.shown[0].caption, "Info");
    EXPECT_EQ(listing(folder.dir()), before);
    EXPECT_FALSE(DM);
    EXPECT_TRUE(WMain.isNull());
    EXPECT_TRUE(WAbout.isNull());
}

TEST_F(StartupTest, ALockThatCannotBeMadeIsReportedAndInfoRuns) {
    testsupport::ProgramFolder folder("", false);
    ::setenv("XDG_RUNTIME_DIR", (runtime.path() / "missing").c_str(), 1);
    testing::internal::CaptureStderr();
    bool reached = false;
    const int code = runInfo(
        folder.programPath(), [] {}, &reached);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reached);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(script.shown.empty());
    // Only the part up to the colon after the folder is compared; the reason that follows is left
    // open.
    EXPECT_NE(
        err.find("info: no single-copy check: " + (runtime.path() / "missing").string() + ": "),
        std::string::npos)
        << err;
}

// The program this test is built with (the build makes it first): a build without it fails here.
TEST_F(StartupTest, SecondCopyOfTheProgramExitsWithOne) {
    const fs::path program = INFO_PROGRAM;
    ASSERT_TRUE(fs::is_regular_file(program)) << program << " is not built";
    testsupport::TempDir prog;
    // The log gets a folder of its own, so that the listing of the program's folder at the end
    // holds nothing but the program.
    testsupport::TempDir logs;
    fs::copy_file(program, prog.path() / "info");
    platform::SingleInstanceLock running("OneOnly");
    ASSERT_TRUE(running.acquired());

    QProcess info;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child has to look for the lock in the same runtime folder where this process holds it,
    // or it would start as the first copy.
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The script answers boxes of this process only, so the child's message is read from a log
    // file instead.
    env.insert("STATIONLOG_MESSAGE_LOG",
               QString::fromStdString((logs.path() / "messages.log").string()));
    info.setProcessEnvironment(env);
    info.setWorkingDirectory(QString::fromStdString(prog.path().string()));
    info.start(QString::fromStdString((prog.path() / "info").string()), {});
    ASSERT_TRUE(info.waitForFinished(60000));
    // The exit code below means something only after a normal exit, not after a crash.
    EXPECT_EQ(info.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(info.exitCode(), 1);
    std::ifstream in(logs.path() / "messages.log");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // The whole file is compared, as caption, tab, text and newline, so a second message would
    // fail the test too.
    EXPECT_EQ(all, "Info\tПрограмма INFO уже работает\n");
    EXPECT_EQ(listing(prog.path()), std::set<std::string>{"info"});
}
