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

std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(e.path(), dir).string());
    return names;
}

// Runs Info in this process; `whileRunning` gets the shown main window, then Info is closed.
int runInfo(const fs::path& programPath, const std::function<void()>& whileRunning,
            bool* reached = nullptr) {
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!WMain || !WMain->isVisible())
            return;
        poll.stop();
        if (reached)
            *reached = true;
        whileRunning();
        WMain->aExit->trigger();
    });
    poll.start();
    return RunInfo(programPath.string());
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* v = std::getenv("XDG_RUNTIME_DIR"))
            oldRuntime = v;
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    void TearDown() override {
        if (oldRuntime)
            ::setenv("XDG_RUNTIME_DIR", oldRuntime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        Cfg.reset();
        DM.reset();
    }
    testsupport::TempDir runtime;
    std::optional<std::string> oldRuntime;
    platform::ScriptedMessages script;
};

} // namespace

TEST_F(StartupTest, EmptyProgramFolderShowsNoInformation) {
    testsupport::ProgramFolder folder("", false);
    fs::remove(folder.dir() / "info.cfg");
    bool reached = false;
    const int code = runInfo(
        folder.programPath(),
        [&] {
            EXPECT_TRUE(WAbout.isNull()); // the splash is gone
            for (QWidget* top : QApplication::topLevelWidgets())
                EXPECT_FALSE(qobject_cast<TWAbout*>(top)) << "splash still exists";
            ASSERT_TRUE(DM && DM->IsOpen());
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
        auto dm = testsupport::startDm(folder.dir() / "Data");
        testsupport::buildStation(*dm);
    }
    const int code = runInfo(folder.programPath(), [&] {
        EXPECT_EQ(WMain->TreeMain->topLevelItemCount(), 4);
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
    script.answer(platform::mrYes); // "Есть новое поступление информации. Обработать? "
    const int code = runInfo(folder.programPath(), [&] {
        const fs::path in = folder.driveDir() / "Mailmek";
        ASSERT_TRUE(fs::is_directory(in));
        testsupport::WriteBlocks(in / "Par_1234.0", memory.blocks);
        WMain->aCheckNewData->trigger();
        EXPECT_EQ(DM->CountEd({}), static_cast<std::int64_t>(memory.records.size()));
        EXPECT_GT(WMain->TreeMain->topLevelItemCount(), 0);
        EXPECT_NE(WMain->TreeMain->topLevelItem(0)->text(0).toStdString(), "Нет информации");
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, "Есть новое поступление информации. Обработать? ");
    EXPECT_TRUE(fs::exists(folder.dir() / "Arcin" / "1.arc"));
    EXPECT_TRUE(testsupport::FileNames(folder.driveDir() / "Mailmek").empty());
}

// A data module that cannot start is said in a box naming the file or folder and the reason;
// the main window comes up all the same, with nothing in its tree.
TEST_F(StartupTest, ADatabaseThatCannotBeOpenedIsReportedWithItsReason) {
    struct Case {
        const char* what;
        std::function<void(const testsupport::ProgramFolder&)> prepare;
        std::function<std::string(const testsupport::ProgramFolder&)> expected; // text's start
    };
    std::optional<platform::sql::Database> holder;
    const Case cases[] = {
        {"Data cannot be made",
         [](const auto& f) { testsupport::WriteText(f.dir() / "Data", "not a folder"); },
         [](const auto& f) {
             return "Не удалось создать папку " + (f.dir() / "Data").string() +
                    ": на этом месте файл, а не папка (";
         }},
        {"locked by another program",
         [&](const auto& f) {
             fs::create_directory(f.dir() / "Data");
             holder.emplace(f.dir() / "Data" / "info.db");
             holder->exec("CREATE TABLE t (x); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);");
         },
         [](const auto& f) {
             return "Не удалось открыть базу данных " + (f.dir() / "Data" / "info.db").string() +
                    ": база данных занята другой программой (";
         }},
        {"no database, no backup copy",
         [](const auto& f) {
             fs::create_directory(f.dir() / "Data");
             testsupport::WriteText(f.dir() / "Data" / "info.db", std::string(5000, 'Z'));
         },
         [](const auto& f) {
             return "Не удалось открыть базу данных " + (f.dir() / "Data" / "info.db").string() +
                    ": файл не является базой данных или повреждён (";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script.shown.clear();
        holder.reset();
        testsupport::ProgramFolder folder("", false);
        c.prepare(folder);
        testing::internal::CaptureStderr();
        bool reached = false;
        const int code = runInfo(
            folder.programPath(),
            [] {
                ASSERT_EQ(WMain->TreeMain->topLevelItemCount(), 1);
                EXPECT_EQ(WMain->TreeMain->topLevelItem(0)->text(0).toStdString(),
                          "Нет информации");
            },
            &reached);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(reached);
        EXPECT_EQ(code, 0);
        ASSERT_EQ(script.shown.size(), 1u) << err;
        EXPECT_EQ(script.shown[0].text.rfind(c.expected(folder), 0), 0u) << script.shown[0].text;
        EXPECT_EQ(script.shown[0].caption, "Info");
        EXPECT_EQ(script.shown[0].icon, platform::MsgIcon::Error);
        EXPECT_NE(err.find("info: data module:"), std::string::npos) << err;
    }
    // The damaged file is left as it was, and never copied over a backup.
    EXPECT_THAT(script.shown[0].text, testing::HasSubstr("Резервной копии базы данных в папке "));
}

// The way back from a damaged database: the copy that the last start left in Arcdata.
TEST_F(StartupTest, ADamagedDatabaseIsRestoredFromItsBackupCopy) {
    testsupport::ProgramFolder folder;
    {
        auto dm = testsupport::startDm(folder.dir() / "Data");
        testsupport::buildStation(*dm);
    }
    fs::create_directory(folder.dir() / "Arcdata");
    fs::copy_file(folder.dir() / "Data" / "info.db", folder.dir() / "Arcdata" / "info.db");
    const std::string junk(8192, 'Z');
    testsupport::WriteText(folder.dir() / "Data" / "info.db", junk);
    script.answer(platform::mrYes);
    testing::internal::CaptureStderr();
    const int code =
        runInfo(folder.programPath(), [&] { EXPECT_EQ(WMain->TreeMain->topLevelItemCount(), 4); });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    const std::string database = (folder.dir() / "Data" / "info.db").string();
    ASSERT_EQ(script.shown.size(), 2u);
    EXPECT_EQ(script.shown[0].text,
              "Не удалось открыть базу данных " + database +
                  ": файл не является базой данных или повреждён (file is not a database).\n\n"
                  "Восстановить информацию из резервной копии " +
                  (folder.dir() / "Arcdata" / "info.db").string() + "?");
    EXPECT_EQ(script.shown[0].buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(script.shown[1].text,
              "Информация восстановлена\nПовреждённый файл сохранён как " + database + ".damaged");
    EXPECT_EQ(testsupport::ReadText(database + ".damaged"), junk);
}

TEST_F(StartupTest, SecondCopyEndsAtOnceAndTouchesNothing) {
    testsupport::ProgramFolder folder("", false);
    const auto before = listing(folder.dir());
    platform::SingleInstanceLock running("OneOnly");
    ASSERT_TRUE(running.acquired());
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
    testsupport::TempDir logs;
    fs::copy_file(program, prog.path() / "info");
    platform::SingleInstanceLock running("OneOnly");
    ASSERT_TRUE(running.acquired());

    QProcess info;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("STATIONLOG_MESSAGE_LOG",
               QString::fromStdString((logs.path() / "messages.log").string()));
    info.setProcessEnvironment(env);
    info.setWorkingDirectory(QString::fromStdString(prog.path().string()));
    info.start(QString::fromStdString((prog.path() / "info").string()), {});
    ASSERT_TRUE(info.waitForFinished(60000));
    EXPECT_EQ(info.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(info.exitCode(), 1);
    std::ifstream in(logs.path() / "messages.log");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, "Info\tПрограмма INFO уже работает\n");
    EXPECT_EQ(listing(prog.path()), std::set<std::string>{"info"});
}
