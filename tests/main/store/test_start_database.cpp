// Info's database when it cannot be used, run whole: at start (a folder that cannot be made, a
// lock, a file that is no database, a page damaged inside), when an action needs it after the
// start gave it up, and when damage is met later. Each is said in a Russian box naming the file
// and the reason, and a damaged database may come back from its backup copy.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/ui/WMain.h"
#include "platform/qt/messages.h"
#include "tests/main/store/startup_fixture.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/qt/qt_helpers.h"
#include "tests/support/qt/shots.h"
#include "tests/support/road_fixture.h"
#include "tests/support/station_db.h"

#include <QTest>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

using namespace info;
using uitest::runInfo;
using uitest::StartupTest;
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

std::string DatabaseOf(const testsupport::ProgramFolder& folder) {
    return (folder.dir() / "Data" / "info.db").string();
}

// The station of station_db.h in Data, and a copy of it in Arcdata as the last start left it.
void StationWithBackup(const testsupport::ProgramFolder& folder) {
    {
        auto dm = testsupport::startDm(folder.dir() / "Data");
        testsupport::buildStation(*dm);
    }
    fs::create_directory(folder.dir() / "Arcdata");
    fs::copy_file(folder.dir() / "Data" / "info.db", folder.dir() / "Arcdata" / "info.db");
}

// Overwrites the root page of a table, leaving the file's header as it was: the file still
// opens, and SQLite finds the damage when it reads that table (or checks the file).
void DamageTable(const fs::path& database, const char* table) {
    std::int64_t root = 0, pageSize = 0;
    {
        platform::sql::Database db(database);
        auto q = db.prepare("SELECT rootpage FROM sqlite_master WHERE name = ?");
        q.bind(1, table);
        EXPECT_TRUE(q.step());
        root = q.getInt(0);
        auto size = db.prepare("PRAGMA page_size");
        size.step();
        pageSize = size.getInt(0);
    }
    EXPECT_GT(root, 1);
    std::fstream f(database, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((root - 1) * pageSize);
    f << std::string(static_cast<std::size_t>(pageSize), '\xA5');
}

bool PassesQuickCheck(const fs::path& database) {
    try {
        platform::sql::Database db(database, platform::sql::Database::Mode::ReadOnly);
        return platform::sql::quickCheck(db).empty();
    } catch (const platform::sql::Error&) {
        return false;
    }
}

// Double-clicks a node of the tree as the operator does, so that an error takes the program's
// own way to the boxes.
void DoubleClick(QTreeWidgetItem* node) {
    QTreeWidget* tree = node->treeWidget();
    for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
        up->setExpanded(true);
    tree->scrollToItem(node);
    const QPoint at = tree->visualItemRect(node).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
}

bool AnyCaption(const std::vector<platform::Message>& shown, const std::string& caption) {
    return std::ranges::any_of(shown, [&](const auto& m) { return m.caption == caption; });
}

} // namespace

// A data module that cannot start is said in a box naming the file or folder and the reason;
// the main window comes up all the same, with nothing in its tree.
TEST_F(StartupTest, ADatabaseThatCannotBeOpenedIsReportedWithItsReason) {
    struct Case {
        const char* what;
        std::function<void(const testsupport::ProgramFolder&)> prepare;
        std::function<std::string(const testsupport::ProgramFolder&)> expected; // text's start
        std::string tree; // what the tree says instead of an empty database's "Нет информации"
        std::function<void(const testsupport::ProgramFolder&)> after = {};
    };
    std::optional<platform::sql::Database> holder;
    const Case cases[] = {
        {"Data cannot be made",
         [](const auto& f) { testsupport::WriteText(f.dir() / "Data", "not a folder"); },
         [](const auto& f) {
             return "Не удалось создать базу данных в папке " + (f.dir() / "Data").string() +
                    ": на этом месте файл, а не папка (";
         },
         "База данных не открыта"},
        {"locked by another program for longer than the wait",
         [&](const auto& f) {
             fs::create_directory(f.dir() / "Data");
             holder.emplace(f.dir() / "Data" / "info.db");
             holder->exec("CREATE TABLE t (x); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);");
         },
         [](const auto& f) {
             return "Не удалось открыть базу данных " + DatabaseOf(f) +
                    ": база данных занята другой программой (";
         },
         "База данных занята другой программой"},
        {"a link at the database's name, leading nowhere",
         [](const auto& f) {
             fs::create_directory(f.dir() / "Data");
             fs::create_symlink(f.dir() / "elsewhere.db", f.dir() / "Data" / "info.db");
         },
         [](const auto& f) {
             return "Не удалось открыть базу данных " + DatabaseOf(f) +
                    ": на месте файла базы данных или её журнала символьная ссылка, через неё "
                    "база данных не открывается (";
         },
         "База данных не открыта",
         [](const auto& f) {
             EXPECT_FALSE(fs::exists(f.dir() / "elsewhere.db"));
             EXPECT_TRUE(fs::is_symlink(f.dir() / "Data" / "info.db"));
         }},
        {"no database, no backup copy",
         [](const auto& f) {
             fs::create_directory(f.dir() / "Data");
             testsupport::WriteText(f.dir() / "Data" / "info.db", std::string(5000, 'Z'));
         },
         [](const auto& f) {
             return "Не удалось открыть базу данных " + DatabaseOf(f) +
                    ": файл не является базой данных или повреждён (";
         },
         "База данных повреждена"},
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
            [&] {
                ASSERT_EQ(WMain->TreeMain->topLevelItemCount(), 1);
                EXPECT_EQ(WMain->TreeMain->topLevelItem(0)->text(0).toStdString(), c.tree);
                EXPECT_FALSE(WMain->aDeleteFromDb->isEnabled());
            },
            &reached);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(reached);
        EXPECT_EQ(code, 0);
        ASSERT_EQ(script.shown.size(), 1u) << err;
        EXPECT_THAT(script.shown[0].text, StartsWith(c.expected(folder)));
        EXPECT_EQ(script.shown[0].caption, "Info");
        EXPECT_EQ(script.shown[0].icon, platform::MsgIcon::Error);
        EXPECT_NE(err.find("info: data module:"), std::string::npos) << err;
        if (c.after)
            c.after(folder);
    }
    // The damaged file is left as it was, and never copied over a backup.
    EXPECT_THAT(script.shown[0].text, HasSubstr("Резервной копии базы данных в папке "));
}

// A lock that another program lets go within a few seconds is waited for: no word at all.
TEST_F(StartupTest, ALockHeldForAMomentIsWaitedFor) {
    testsupport::ProgramFolder folder;
    {
        auto dm = testsupport::startDm(folder.dir() / "Data");
        testsupport::buildStation(*dm);
    }
    platform::sql::Database holder(folder.dir() / "Data" / "info.db");
    holder.exec("BEGIN EXCLUSIVE; INSERT INTO dboss (Name) VALUES ('x');");
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        holder.exec("ROLLBACK");
    });
    const int code =
        runInfo(folder.programPath(), [] { EXPECT_EQ(WMain->TreeMain->topLevelItemCount(), 4); });
    release.join();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(script.shown.empty());
}

// A lock held at start past the wait: the import tries the database again once it is free, and
// runs; while it is still held, the import says why and leaves the incoming file.
TEST_F(StartupTest, ALockGivenUpAtStartIsTriedAgainByTheImport) {
    testsupport::ProgramFolder folder(testsupport::RoadDescription());
    { auto dm = testsupport::startDm(folder.dir() / "Data"); }
    std::optional<platform::sql::Database> holder(folder.dir() / "Data" / "info.db");
    holder->exec("BEGIN EXCLUSIVE; INSERT INTO dboss (Name) VALUES ('x');");
    const testsupport::RoadMemory memory = testsupport::MakeRoadMemory();
    const fs::path in = folder.driveDir() / "Mailmek";
    testing::internal::CaptureStderr();
    const int code = runInfo(folder.programPath(), [&] {
        ASSERT_EQ(script.shown.size(), 1u);
        testsupport::WriteBlocks(in / "Par_1234.0", memory.blocks);
        script.answer(platform::mrYes); // "Есть новое поступление информации. Обработать? "
        WMain->aCheckNewData->trigger();
        ASSERT_EQ(script.shown.size(), 3u);
        EXPECT_THAT(script.shown[2].text,
                    StartsWith("Не удалось открыть базу данных " + DatabaseOf(folder) +
                               ": база данных занята другой программой ("));
        EXPECT_EQ(testsupport::FileNames(in).size(), 1u);
        EXPECT_EQ(WMain->TreeMain->topLevelItem(0)->text(0).toStdString(),
                  "База данных занята другой программой");
        EXPECT_TRUE(qttest::SaveShot(WMain.data(), "info_main_database_busy.png"));

        holder.reset();
        script.answer(platform::mrYes);
        WMain->aCheckNewData->trigger();
        EXPECT_EQ(script.shown.size(), 4u);
        EXPECT_EQ(DM->CountEd({}), static_cast<std::int64_t>(memory.records.size()));
        EXPECT_NE(WMain->TreeMain->topLevelItem(0)->text(0).toStdString(), "Нет информации");
    });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(testsupport::FileNames(in).empty());
    EXPECT_FALSE(AnyCaption(script.shown, "Warning"));
}

// A program folder where the database cannot be made: the import names that, not the station
// description; once the folder can take it, the import makes the database and runs.
TEST_F(StartupTest, TheImportNamesAFolderWhereTheDatabaseCannotBeMade) {
    testsupport::ProgramFolder folder(testsupport::RoadDescription(), false);
    testsupport::WriteText(folder.dir() / "Data", "not a folder");
    const testsupport::RoadMemory memory = testsupport::MakeRoadMemory();
    const fs::path in = folder.driveDir() / "Mailmek";
    testing::internal::CaptureStderr();
    const int code = runInfo(folder.programPath(), [&] {
        fs::create_directories(in); // where the reader leaves its files
        testsupport::WriteBlocks(in / "Par_1234.0", memory.blocks);
        script.answer(platform::mrYes);
        WMain->aCheckNewData->trigger();
        ASSERT_EQ(script.shown.size(), 3u);
        const std::string cause = "Не удалось создать базу данных в папке " +
                                  (folder.dir() / "Data").string() +
                                  ": на этом месте файл, а не папка (";
        EXPECT_THAT(script.shown[0].text, StartsWith(cause));
        EXPECT_THAT(script.shown[2].text, StartsWith(cause));

        fs::remove(folder.dir() / "Data");
        script.answer(platform::mrYes);
        WMain->aCheckNewData->trigger();
        EXPECT_EQ(script.shown.size(), 4u);
        ASSERT_TRUE(DM && DM->IsOpen());
        EXPECT_EQ(DM->CountEd({}), static_cast<std::int64_t>(memory.records.size()));
    });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(fs::is_regular_file(folder.dir() / "Data" / "info.db"));
    EXPECT_TRUE(testsupport::FileNames(in).empty());
    for (const auto& m : script.shown)
        EXPECT_THAT(m.text, ::testing::Not(HasSubstr("нет описания записей")));
}

// The way back from a file that is no database: the copy that the last start left in Arcdata.
TEST_F(StartupTest, ADamagedDatabaseIsRestoredFromItsBackupCopy) {
    testsupport::ProgramFolder folder;
    StationWithBackup(folder);
    const std::string junk(8192, 'Z');
    testsupport::WriteText(folder.dir() / "Data" / "info.db", junk);
    script.answer(platform::mrYes);
    testing::internal::CaptureStderr();
    const int code =
        runInfo(folder.programPath(), [&] { EXPECT_EQ(WMain->TreeMain->topLevelItemCount(), 4); });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    const std::string database = DatabaseOf(folder);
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

// A page damaged inside a file whose header is sound: the file opens, and the check of the
// backup copy at start finds the damage. Info says it and offers the restore at once.
TEST_F(StartupTest, DamageInsideTheFileIsSaidAtStartAndRestored) {
    testsupport::ProgramFolder folder;
    StationWithBackup(folder);
    DamageTable(DatabaseOf(folder), "ed_blok");
    script.answer(platform::mrYes);
    testing::internal::CaptureStderr();
    const int code = runInfo(folder.programPath(), [&] {
        ASSERT_TRUE(qttest::PollUntil([&] { return script.shown.size() == 2; }, 20000));
        EXPECT_EQ(WMain->TreeMain->topLevelItemCount(), 4);
        EXPECT_EQ(DM->CountEd({}), 6);
    });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    const std::string database = DatabaseOf(folder);
    ASSERT_EQ(script.shown.size(), 2u);
    EXPECT_THAT(script.shown[0].text,
                StartsWith("Ошибка базы данных " + database + ": база данных повреждена ("));
    EXPECT_THAT(script.shown[0].text,
                HasSubstr(").\n\nВосстановить информацию из резервной копии " +
                          (folder.dir() / "Arcdata" / "info.db").string() + "?"));
    EXPECT_EQ(script.shown[0].caption, "Info");
    EXPECT_EQ(script.shown[1].text,
              "Информация восстановлена\nПовреждённый файл сохранён как " + database + ".damaged");
    EXPECT_FALSE(PassesQuickCheck(database + ".damaged"));
    EXPECT_TRUE(PassesQuickCheck(database));
}

// Declined at start, the damage is said again in the same Russian box when a block is opened,
// never as the per-well window's "Warning".
TEST_F(StartupTest, DamageMetLaterGetsTheSameBox) {
    testsupport::ProgramFolder folder;
    StationWithBackup(folder);
    DamageTable(DatabaseOf(folder), "ed_blok");
    testing::internal::CaptureStderr();
    const int code = runInfo(folder.programPath(), [&] {
        ASSERT_TRUE(qttest::PollUntil([&] { return script.shown.size() == 1; }, 20000));
        QTreeWidgetItem* block = qttest::TreeNode(WMain->TreeMain, {3, 0, 0}); // КСУ of well 3
        ASSERT_TRUE(block);
        DoubleClick(block);
        EXPECT_EQ(script.shown.size(), 2u);
    });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    ASSERT_EQ(script.shown.size(), 2u);
    for (const auto& m : script.shown) {
        EXPECT_THAT(m.text, StartsWith("Ошибка базы данных " + DatabaseOf(folder) +
                                       ": база данных повреждена ("));
        EXPECT_EQ(m.buttons, platform::MsgButtons::YesNo);
        EXPECT_EQ(m.caption, "Info");
    }
    EXPECT_FALSE(fs::exists(DatabaseOf(folder) + ".damaged")); // declined twice
}
