// The main window's commands without the window: folder copy, new-data check, deletions,
// developer password and the search for the reader program.
#include "main/store/Actions.h"
#include "main/store/O_dm.h"
#include "tests/support/import_run.h"
#include "tests/support/station_db.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace info;
using platform::sql::Filter;
namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary) << text;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    // A file that cannot be opened gives an empty string, the same as an empty file, so the marker
    // is tested by its existence and size instead.
    s << in.rdbuf();
    return s.str();
}

std::int64_t count(platform::sql::Database& db, std::string_view table) {
    auto q = db.prepare("SELECT COUNT(*) FROM " + std::string(table));
    q.step();
    return q.getInt(0);
}

// Row counts of every table a deletion may touch, for before/after comparisons.
std::vector<std::int64_t> counts(TDM& dm) {
    // The order is relied on: tests pick 0 for ed_blok, 1 for dskvag, 3 for dblok and 4 for dfile,
    // so a new table belongs at the end.
    std::vector<std::int64_t> n;
    for (auto table : {"ed_blok", "dskvag", "dkust", "dblok", "dfile"})
        n.push_back(count(dm.Db(), table));
    return n;
}

std::int64_t records(TDM& dm, int idSkv, int idBlok) {
    return dm.CountEd(
        Filter().eq("Id_skv", std::int64_t{idSkv}).eq("Id_blok", std::int64_t{idBlok}));
}

bool hasRow(TDM& dm, std::string_view table, std::string_view key, int id) {
    // A bound value cannot stand for a table or column name, so these two go into the text and
    // only id is bound.
    auto q = dm.Db().prepare("SELECT 1 FROM " + std::string(table) + " WHERE " + std::string(key) +
                             " = ?");
    q.bind(1, id);
    return q.step();
}

class CopyFolderTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    fs::path source = dir.path() / "Data";
    fs::path target = dir.path() / "Arcdata";

    void SetUp() override {
        fs::create_directory(source);
        fs::create_directory(target);
    }
};

} // namespace

// Three names of the source are copied and counted; the journal, the unfinished copy and the
// subfolder are passed over. dm holds the database open all the while, and its connection is
// handed in.
TEST_F(CopyFolderTest, CopiesTheFilesOfOneFolderAndTheOpenDatabase) {
    auto dm = testsupport::startDm(source);
    const auto station = testsupport::buildStation(*dm);
    writeFile(source / "a.txt", "new");
    writeFile(source / ".hidden", "h");
    writeFile(source / "info.db-journal", "not ours to copy");
    writeFile(source / "info.db-copy", "left by a copy that was cut short");
    fs::create_directory(source / "sub");
    writeFile(source / "sub" / "inner.txt", "x");
    // Longer than the new text, so that writing over it without cutting it short would leave a
    // tail and fail the comparison.
    writeFile(target / "a.txt", "old and longer");
    writeFile(target / "only.txt", "keep");
    writeFile(target / "info.inf", "stale");

    int calls = 0;
    // The callback runs once for each copied file: the marker info.inf is written too, but takes
    // no call and is not in copied.
    const auto result = CopyFolderFiles(source, target, &dm->Db(), [&] { ++calls; });

    EXPECT_EQ(result.copied, 3); // a.txt, .hidden, info.db
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(result.refused.empty());
    EXPECT_EQ(readFile(target / "a.txt"), "new");
    EXPECT_EQ(readFile(target / ".hidden"), "h");
    EXPECT_EQ(readFile(target / "only.txt"), "keep");
    EXPECT_FALSE(fs::exists(target / "sub"));
    EXPECT_FALSE(fs::exists(target / "info.db-journal"));
    EXPECT_FALSE(fs::exists(target / "info.db-copy"));
    ASSERT_TRUE(fs::exists(target / "info.inf"));
    EXPECT_EQ(fs::file_size(target / "info.inf"), 0u);

    TDM copy;
    copy.Open(target);
    EXPECT_EQ(counts(copy), counts(*dm));
    ASSERT_EQ(copy.Pads().size(), dm->Pads().size());
    EXPECT_EQ(copy.Wells(station.pad12).size(), 2u);
    EXPECT_EQ(records(copy, station.well3, station.ksu), 3);
}

// Each damage is done to a new source database and must end the same way: the database is refused,
// b.txt still goes over, and the target keeps its database with pad 41.
TEST_F(CopyFolderTest, ADatabaseFailingTheCheckKeepsTheLastGoodCopy) {
    {
        auto good = testsupport::startDm(target);
        testsupport::addPad(*good, 41);
    }
    const std::vector<std::pair<const char*, std::function<void()>>> damages = {
        {"no database at all", [&] { writeFile(source / "info.db", std::string(4096, 'x')); }},
        {"a damaged page",
         [&] {
             {
                 // The inner block closes the database before the file is damaged by hand, so that
                 // nothing is written over the damage later.
                 platform::sql::Database db(source / "info.db");
                 db.exec("CREATE TABLE t (x TEXT); CREATE INDEX ix ON t (x)");
                 platform::sql::Transaction tx(db);
                 auto q = db.prepare("INSERT INTO t VALUES (?)");
                 // 2000 texts of 40 characters are about 80000 bytes in the table alone, some
                 // twenty pages of 4096, so the page damaged below is in use.
                 for (int i = 0; i < 2000; ++i)
                     q.bind(1, std::string(40, static_cast<char>('a' + i % 26))).run();
                 tx.commit();
             }
             std::fstream f(source / "info.db", std::ios::in | std::ios::out | std::ios::binary);
             // With pages of 4096 bytes, 4096 * 3 + 100 = 12388 lies in the fourth page, and 3000
             // bytes end at 15388, before the next page at 16384. The header in the first page
             // stays whole, so the file still looks like a database.
             f.seekp(4096 * 3 + 100);
             f << std::string(3000, '\xA5');
         }},
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        // Takes away the last case's file, since the second case has to create table t in a new
        // database; on the first pass there is nothing to remove, which is no error.
        fs::remove(source / "info.db");
        damage();
        writeFile(source / "b.txt", name);

        const auto result = CopyFolderFiles(source, target, nullptr);

        ASSERT_EQ(result.refused.size(), 1u);
        EXPECT_EQ(result.refused[0].file, source / "info.db");
        EXPECT_FALSE(result.refused[0].problem.empty());
        EXPECT_TRUE(result.refused[0].damaged);
        EXPECT_EQ(result.copied, 1);
        EXPECT_EQ(readFile(target / "b.txt"), name); // the other files are still copied
        TDM kept;
        kept.Open(target);
        ASSERT_EQ(kept.Pads().size(), 1u);
        EXPECT_EQ(kept.Pads()[0].N_kust, 41);
    }
}

// The copy of the database is written whole beside the old one and then takes its place: a
// copy that cannot be completed leaves the old one as it was, and the old copy's journal never
// meets the new one.
TEST_F(CopyFolderTest, TheOldCopyStaysUntilTheNewOneIsComplete) {
    {
        auto old = testsupport::startDm(target);
        testsupport::addPad(*old, 41);
    }
    auto dm = testsupport::startDm(source);
    testsupport::addPad(*dm, 5);
    fs::create_directory(target / "info.db-copy"); // the new copy cannot be written
    // With a file in it the folder cannot be taken away by a plain remove either, so the name
    // stays blocked.
    writeFile(target / "info.db-copy" / "x", "x");

    EXPECT_EQ(CopyFolderFiles(source, target, nullptr).copied, 0);
    {
        TDM kept;
        kept.Open(target);
        ASSERT_EQ(kept.Pads().size(), 1u);
        EXPECT_EQ(kept.Pads()[0].N_kust, 41);
    }

    fs::remove_all(target / "info.db-copy");
    // SQLite takes a journal lying beside a database as belonging to it and may roll its pages
    // back into the file, so this one has to be gone once the new copy is in place.
    writeFile(target / "info.db-journal", std::string(4096, '\x01')); // the old copy's
    EXPECT_EQ(CopyFolderFiles(source, target, nullptr).copied, 1);
    EXPECT_FALSE(fs::exists(target / "info.db-journal"));
    TDM copy;
    copy.Open(target);
    ASSERT_EQ(copy.Pads().size(), 1u);
    EXPECT_EQ(copy.Pads()[0].N_kust, 5);
}

// reported and running are declared outside the block: the callback writes to the first by
// reference, and the second is called after copy is destroyed. Wait comes before both are looked
// at, so the result does not hang on timing.
TEST(BackgroundCopy, CopiesInAThreadAndTellsWhenDone) {
    testsupport::TempDir dir;
    fs::create_directory(dir.path() / "Arcdata");
    auto dm = testsupport::startDm(dir.path() / "Data");
    testsupport::addPad(*dm, 3);
    CopyFolderResult reported;
    std::function<bool()> running;
    {
        BackgroundCopy copy(dir.path() / "Data", dir.path() / "Arcdata",
                            [&](const CopyFolderResult& r) { reported = r; });
        running = copy.RunningTest();
        copy.Wait();
        EXPECT_FALSE(copy.Running());
    }
    EXPECT_FALSE(running()); // still answers after the copy object is gone
    EXPECT_EQ(reported.copied, 1);
    TDM copy;
    copy.Open(dir.path() / "Arcdata");
    EXPECT_EQ(copy.Pads().size(), 1u);
}

// Links planted in the copy's folder, at the names of the files, of the marker and of the
// database's new copy, lead nowhere: each name gets a file of its own and what the links lead
// to stays as it was. A link among the files copied is not followed either. The same copy runs
// for the backup at start and for the restore of a damaged database.
TEST_F(CopyFolderTest, LinksAtTheCopysNamesAreNeverWrittenThrough) {
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directory(elsewhere);
    auto dm = testsupport::startDm(source);
    testsupport::buildStation(*dm);
    writeFile(source / "a.txt", "new");
    writeFile(elsewhere / "secret", "secret");
    fs::create_symlink(elsewhere / "secret", source / "linked.txt");
    for (const char* name : {"a.txt", "info.inf", "info.db", "info.db-copy"}) {
        writeFile(elsewhere / name, "kept");
        fs::create_symlink(elsewhere / name, target / name);
    }

    const auto result = CopyFolderFiles(source, target, nullptr);

    EXPECT_EQ(result.copied, 2); // a.txt and info.db
    for (const char* name : {"a.txt", "info.inf", "info.db", "info.db-copy"})
        EXPECT_EQ(readFile(elsewhere / name), "kept") << name;
    for (const char* name : {"a.txt", "info.inf", "info.db"})
        EXPECT_FALSE(fs::is_symlink(target / name)) << name;
    EXPECT_EQ(readFile(target / "a.txt"), "new");
    EXPECT_EQ(fs::file_size(target / "info.inf"), 0u);
    // symlink_status looks at the name itself, so a link copied as a link would be found even if
    // it led nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target / "linked.txt")));
    TDM copy;
    copy.Open(target);
    EXPECT_EQ(counts(copy), counts(*dm));
}

// Neither missing folder is an error: without a source only the marker is made, and without a
// target nothing is copied and the folder is not created.
TEST_F(CopyFolderTest, MissingFoldersCopyNothing) {
    const auto noSource = CopyFolderFiles(dir.path() / "none", target, nullptr);
    EXPECT_EQ(noSource.copied, 0);
    EXPECT_TRUE(fs::exists(target / "info.inf")); // the marker is made all the same

    writeFile(source / "a.txt", "a");
    const auto noTarget = CopyFolderFiles(source, dir.path() / "none", nullptr);
    EXPECT_EQ(noTarget.copied, 0);
    EXPECT_FALSE(fs::exists(dir.path() / "none"));
}

// The copy run the other way: the files come from the backup, and the connection handed in belongs
// to the database being replaced, not to the one being read.
TEST_F(CopyFolderTest, RestoresIntoTheOpenDatabase) {
    {
        auto backup = testsupport::startDm(target);
        testsupport::addPad(*backup, 7);
    }
    auto dm = testsupport::startDm(source);
    testsupport::buildStation(*dm);

    const auto result = CopyFolderFiles(target, source, &dm->Db());

    EXPECT_EQ(result.copied, 1);
    ASSERT_EQ(dm->Pads().size(), 1u); // the open connection sees the restored content
    EXPECT_EQ(dm->Pads()[0].N_kust, 7);
    // The backup holds a pad and no records, so the station's rows must be gone and not mixed with
    // it.
    EXPECT_EQ(count(dm->Db(), "ed_blok"), 0);
    dm->Open(source);
    EXPECT_EQ(dm->Pads().size(), 1u);
}

TEST(NewData, OnlyFilesCount) {
    testsupport::TempDir dir;
    const fs::path in = dir.path() / "in";
    EXPECT_FALSE(HasNewFiles(in)); // missing
    fs::create_directory(in);
    EXPECT_FALSE(HasNewFiles(in)); // empty
    fs::create_directories(in / "sub" / "deeper");
    writeFile(in / "sub" / "file.dat", "x");
    EXPECT_FALSE(HasNewFiles(in)); // files in subfolders do not count
    writeFile(in / ".hidden", "x");
    EXPECT_TRUE(HasNewFiles(in));
}

// A station and its database, made by the initialisers in the order of declaration: dm needs dir,
// and s needs dm. On the way out dm closes before dir goes.
class DeletionTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::unique_ptr<TDM> dm = testsupport::startDm(dir.path() / "Data");
    testsupport::Station s = testsupport::buildStation(*dm);

    void SetUp() override {
        // Gives ksu a second well, so a deletion that went by the block alone would take this row
        // as well.
        testsupport::addRecord(*dm, s.well7, s.ksu, 1,
                               testsupport::at(2010, 3, 1)); // same block, other well
        dm->AddFile("a.dat", 528, testsupport::at(2010, 1, 1), testsupport::at(2010, 1, 2), 0);
    }
};

TEST_F(DeletionTest, ABlockGoesOnlyForTheChosenWell) {
    const auto before = counts(*dm);
    DeleteFormTableEd_blok(
        *dm, Filter().eq("Id_skv", std::int64_t{s.well3}).eq("Id_blok", std::int64_t{s.ksu}));
    EXPECT_EQ(records(*dm, s.well3, s.ksu), 0); // the type-255 row too
    EXPECT_EQ(records(*dm, s.well3, s.pch), 1);
    EXPECT_EQ(records(*dm, s.well7, s.ksu), 1);
    const auto after = counts(*dm);
    EXPECT_EQ(after[0], before[0] - 3);
    EXPECT_EQ(std::vector(after.begin() + 1, after.end()),
              std::vector(before.begin() + 1, before.end()));
}

TEST_F(DeletionTest, AWellGoesWithItsRecords) {
    const auto before = counts(*dm);
    DeleteFormTableDskvag(*dm, Filter().eq("Id_skv", std::int64_t{s.well3}));
    EXPECT_FALSE(hasRow(*dm, "dskvag", "Id_skv", s.well3));
    EXPECT_EQ(dm->CountEd(Filter().eq("Id_skv", std::int64_t{s.well3})), 0);
    EXPECT_TRUE(hasRow(*dm, "dskvag", "Id_skv", s.well7));
    EXPECT_EQ(records(*dm, s.well7, s.ksu), 1);
    EXPECT_TRUE(hasRow(*dm, "dkust", "Id_kust", s.pad12));
    const auto after = counts(*dm);
    // Three rows of ksu and one of pch.
    EXPECT_EQ(after[0], before[0] - 4); // its four rows, no other well's
    EXPECT_EQ(after[1], before[1] - 1);
    EXPECT_EQ(std::vector(after.begin() + 2, after.end()),
              std::vector(before.begin() + 2, before.end()));
    EXPECT_EQ(testsupport::KeptPeriods(dm->Db()), testsupport::PeriodsOfRecords(dm->Db()));
    EXPECT_TRUE(dm->BlocksOfWell(s.well3).empty());
}

TEST_F(DeletionTest, APadGoesWithAllItsWellsEvenEmptyOnes) {
    // A well without records, which would be missed if the wells to delete were looked up through
    // ed_blok.
    const int empty = testsupport::addWell(*dm, s.pad12, 9);
    const auto before = counts(*dm);
    DeleteFormTableDkust(*dm, Filter().eq("Id_kust", std::int64_t{s.pad12}));
    EXPECT_FALSE(hasRow(*dm, "dkust", "Id_kust", s.pad12));
    EXPECT_TRUE(dm->Wells(s.pad12).empty());
    EXPECT_FALSE(hasRow(*dm, "dskvag", "Id_skv", empty));
    EXPECT_EQ(dm->CountEd(Filter().eq("Id_skv", std::int64_t{s.well3})), 0);
    EXPECT_EQ(dm->CountEd(Filter().eq("Id_skv", std::int64_t{s.well7})), 0);
    // Other pads, their records, the blocks and the files stay.
    EXPECT_EQ(dm->Pads().size(), 3u);
    EXPECT_EQ(records(*dm, s.well0, s.odd), 2);
    const auto after = counts(*dm);
    // well3, well7 and the empty one added above.
    EXPECT_EQ(after[1], before[1] - 3);
    EXPECT_EQ(after[3], before[3]);
    EXPECT_EQ(after[4], before[4]);
    EXPECT_EQ(testsupport::KeptPeriods(dm->Db()), testsupport::PeriodsOfRecords(dm->Db()));
}

// SQLite gives a plain integer key as the largest one present plus one, so deleting the newest row
// would free its key for the next. The test shows that pads and wells do not get their keys that
// way.
TEST_F(DeletionTest, KeysOfDeletedRowsAreNeverGivenOutAgain) {
    // The newest pad and the newest well go.
    DeleteFormTableDkust(*dm, Filter().eq("Id_kust", std::int64_t{s.pad5b}));
    DeleteFormTableDkust(*dm, Filter().eq("Id_kust", std::int64_t{s.pad0}));
    // Pad 0 was deleted, so storing this record makes the pad and its well anew, and their keys
    // must lie above the deleted ones.
    dm->AddEd(1, 0, 0, s.odd, 1, 0, 0, testsupport::at(2012, 1, 3), 0, "00");
    const auto pads = dm->Pads();
    ASSERT_EQ(pads.front().N_kust, 0);
    EXPECT_GT(pads.front().Id_kust, s.pad5b);
    const auto wells = dm->Wells(pads.front().Id_kust);
    ASSERT_EQ(wells.size(), 1u);
    EXPECT_GT(wells[0].Id_skv, s.well0);
}

TEST_F(DeletionTest, AFailureRollsEverythingBack) {
    // Pads go last, so the trigger stops the deletion when the records and wells have already been
    // deleted.
    dm->Db().exec("CREATE TRIGGER refuse BEFORE DELETE ON dkust "
                  "BEGIN SELECT RAISE(ABORT, 'pad is locked'); END");
    const auto before = counts(*dm);
    // Caught by hand because the exception is looked into: it must carry the failing statement as
    // well as the trigger's message.
    try {
        DeleteFormTableDkust(*dm, Filter().eq("Id_kust", std::int64_t{s.pad12}));
        FAIL() << "the deletion went through";
    } catch (const platform::sql::Error& e) {
        EXPECT_NE(e.sql().find("DELETE FROM \"dkust\""), std::string::npos) << e.sql();
        EXPECT_NE(std::string(e.what()).find("pad is locked"), std::string::npos);
    }
    EXPECT_EQ(counts(*dm), before); // records and wells deleted before the pad are back
    EXPECT_EQ(dm->Wells(s.pad12).size(), 2u);
    // A transaction left open would make the next one on this connection fail to begin.
    EXPECT_FALSE(dm->Db().inTransaction());
}

TEST_F(DeletionTest, NoConditionDeletesNothing) {
    const auto before = counts(*dm);
    // An empty filter would mean a DELETE without WHERE, that is the whole table, so it is refused
    // with an exception.
    EXPECT_THROW(DeleteFormTableEd_blok(*dm, Filter()), std::invalid_argument);
    EXPECT_EQ(counts(*dm), before);
}

TEST(DeveloperPassword, FromTheIniBesideTheProgram) {
    // A null text means that no file is written. A missing file, key or value and a key in another
    // section all give the built-in password; a set value is kept as text, so 0001 does not lose
    // its zeros.
    const std::vector<std::tuple<const char*, const char*, std::string>> cases = {
        {"no file", nullptr, "7354"},
        {"set", "[access]\npassword=1234\n", "1234"},
        {"names without case", "[Access]\nPassword = 0001\n", "0001"},
        {"no key", "[access]\ncode=5\n", "7354"},
        {"empty value", "[access]\npassword=\n", "7354"},
        {"other section", "[port]\npassword=1111\n", "7354"},
    };
    for (const auto& [name, text, expected] : cases) {
        SCOPED_TRACE(name);
        testsupport::TempDir dir;
        if (text)
            writeFile(dir.path() / "info.ini", text);
        EXPECT_EQ(DeveloperPassword(dir.path() / "info"), expected);
    }
    // A folder of its own, so that the file can only be found under its upper-case name.
    testsupport::TempDir upper;
    writeFile(upper.path() / "INFO.INI", "[access]\npassword=9876\n");
    EXPECT_EQ(DeveloperPassword(upper.path() / "info"), "9876");
}
