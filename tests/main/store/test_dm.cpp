/*
 * Runs TDM against real SQLite files in temporary folders: creating and upgrading the database,
 * filing records, listing pads, wells and blocks, and keeping the work tables. Most tests use the
 * Dm fixture, which starts a module on a new folder, files records through add() and AddEd, and
 * then often checks the tables with plain SQL, so that a mistake in TDM's own readers cannot hide
 * one in its writers. The DmStart tests prepare their folder themselves, since the state found at
 * the start is what they test. Where key or period scopes meet a transaction, the transaction is
 * opened first, and gathered periods are flushed before the commit.
 */
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"

#include "tests/support/import_run.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

namespace {

using info::TDM;
using platform::DateTime;
using platform::sql::Error;
using platform::sql::Filter;
namespace fs = std::filesystem;

// The tables that must exist after any start. reestr is the one that Start also fills; the others
// begin empty in a new database.
const char* const kTables[] = {"dfile",  "dskvag", "dkust", "dblok", "ed_blok",
                               "reestr", "data",   "Par",   "dboss", "ed_period"};

// Gives the first column of the first row. The result of step() is not looked at, so the query has
// to yield a row, as count(*) does even on an empty table.
std::int64_t scalar(platform::sql::Database& db, const std::string& sql) {
    auto q = db.prepare(sql);
    q.step();
    return q.getInt(0);
}

std::string text(platform::sql::Database& db, const std::string& sql) {
    auto q = db.prepare(sql);
    q.step();
    return q.getText(0);
}

std::string fieldsOf(platform::sql::Database& db, const std::string& table) {
    auto q = db.prepare("SELECT group_concat(name, ',') FROM pragma_table_info(?)");
    q.bind(1, table);
    q.step();
    return q.getText(0);
}

// Reads raw bytes, so that two states of a database file can be compared exactly. A file that
// cannot be opened gives an empty string.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One record as AddEd takes it.
struct Rec {
    // The defaults describe one complete record, so a test names only what matters to it, and two
    // untouched Recs are duplicates of each other. Designated initialisers must follow the order
    // of declaration here: pad, well, blok, buf, then dt and bytes.
    int file = 1, pad = 1, well = 2, blok = 1, buf = 10, pzu = 0, adrPzu = 0;
    DateTime dt{2020, 5, 5, 10, 0, 0, 0};
    int adrSrc = 0;
    std::string bytes = "0A0102";
};

class Dm : public ::testing::Test {
protected:
    // The order of these three members matters. dataDir is built from dir, and destruction runs
    // backwards, so the module goes before the folder that holds its database.
    testsupport::TempDir dir;
    fs::path dataDir = dir / "Data";
    TDM dm;

    void SetUp() override {
        // Throughout these tests the second argument is false for a folder that does not exist yet
        // and true for one that does.
        dm.Start(dataDir, false);
        db().exec("PRAGMA synchronous = OFF"); // speed only; nothing here tests durability
    }

    platform::sql::Database& db() { return dm.Db(); }
    std::int64_t rows(const std::string& table) {
        return scalar(db(), "SELECT count(*) FROM " + table);
    }
    void add(const Rec& r) {
        dm.AddEd(r.file, r.pad, r.well, r.blok, r.buf, r.pzu, r.adrPzu, r.dt, r.adrSrc, r.bytes);
    }
};

TEST_F(Dm, FirstStartCreatesFolderTablesAndRegister) {
    EXPECT_TRUE(fs::is_directory(dataDir));
    EXPECT_TRUE(fs::is_regular_file(dataDir / "info.db"));
    for (const char* table : kTables) {
        EXPECT_TRUE(db().tableExists(table)) << table;
        if (std::string(table) != "reestr") {
            EXPECT_EQ(rows(table), 0) << table;
        }
    }
    // Each string is Col|Name|Exist|Data|Cfg|Info. A missing Cfg gives an empty part, as in the
    // first two rows, which keeps it apart from a zero.
    const char* const expected[] = {
        "1|Дата время|1|1||",   "2|Событие|1|2||",     "3|Режим|1|5|14|",
        "4|N, об/мин|1|6|1|",   "5|Iвд, А|1|7|164|",   "6|IвдА, А|1|8|9|",
        "7|IвдВ, А|1|9|10|",    "8|IвдС, А|1|10|11|",  "9|UвдUV, В|1|11|5|",
        "10|UвдVW, В|1|12|6|",  "11|UвдWU, В|1|13|7|", "12|Uab, В|1|14|2|",
        "13|Ubc, В|1|15|3|",    "14|Uca, В|1|16|4|",   "15|T1, град|1|17|12|",
        "16|T2, град|1|18|13|", "17|Rиз, кОм|1|19|15|"};
    const auto reestr = dm.Reestr();
    ASSERT_EQ(reestr.size(), std::size(expected));
    for (size_t i = 0; i < reestr.size(); ++i) {
        const auto& r = reestr[i];
        EXPECT_EQ(std::to_string(r.Col) + "|" + r.Name + "|" + std::to_string(r.Exist) + "|" +
                      std::to_string(r.Data) + "|" + (r.Cfg ? std::to_string(*r.Cfg) : "") + "|" +
                      r.Info,
                  expected[i]);
    }
    // Asks the table itself: the two missing values must be stored as NULL.
    EXPECT_EQ(scalar(db(), "SELECT count(*) FROM reestr WHERE Cfg IS NULL"), 2);
}

TEST_F(Dm, TablesHaveTheirFieldsInOrder) {
    const std::pair<const char*, const char*> expected[] = {
        {"dfile", "Id_file,Name,DT,ValDT,Size,DTObr,Arc,Source,Tag,Info,NameKey,Hash"},
        {"dskvag", "Id_skv,N_skv,Id_kust,Name,Tag,Info"},
        {"dkust", "Id_kust,Id_boss,Id_mesto,N_kust,Name,Tag,Adress,FactSkaf,Info"},
        {"dblok", "Id_blok,Dev,Log,Wrk,Skaf,PO,Log_,PO_,Tag,Id_file"},
        {"ed_blok", "Id_ed,Id_blok,Id_skv,DT,ValDT,Buf,AdrSrc,Id_file,Id_buf,Pzu,Tag,AdrPzu"},
        {"reestr", "Col,Name,Exist,Data,Cfg,Info"},
        {"dboss", "Id_boss,Name,Adres,Tag,FactSkaf,Info"},
    };
    // The whole list is compared as one string, so an added, renamed or moved column fails here.
    for (const auto& [table, fields] : expected)
        EXPECT_EQ(fieldsOf(db(), table), fields) << table;
    // The two work tables, and the field list the program names them by.
    const std::string work = "Id_data,DT,Id,Name,Par,Regim,N,I,IvdA,IvdB,IvdC,UvdUV,UvdVW,UvdWU,"
                             "UinAB,UinBC,UinCA,T1,T2,Riz,Toc,Z,I%,U2,UN,UIp,UZp,UIn,UZn,KfI,Tvd,"
                             "Pnas,Ax,Fx,Ay,Fy,Az,Fz,Kalibr,Cl1,Cl2,Cl3,Cl4,Cl5,Cl6,Cl7,Cl8,Tag";
    EXPECT_EQ(fieldsOf(db(), "data"), work);
    EXPECT_EQ(fieldsOf(db(), "Par"), work);
    std::string named;
    // The names joined with commas must equal the table's own column list; this makes an index
    // into kWorkFields a column position as well, counted from 0 at Id_data.
    for (auto f : info::kWorkFields)
        named += (named.empty() ? "" : ",") + std::string(f);
    EXPECT_EQ(named, work);
    EXPECT_EQ(info::kWorkFields[22], "I%");
    // The lookup ignores case and gives -1 for an unknown name. Cl8 at 46 is the last but one; Tag
    // follows at 47.
    EXPECT_EQ(info::WorkField("i%"), 22);
    EXPECT_EQ(info::WorkField("cl8"), 46);
    EXPECT_EQ(info::WorkField("nope"), -1);
}

TEST_F(Dm, RestartRebuildsTheRegisterAndKeepsData) {
    add(Rec{});
    // The register is spoilt both ways: 14 of its 17 rows go and a foreign one comes. A start that
    // only added what is missing would leave row 99 at the end.
    db().exec("DELETE FROM reestr WHERE Col > 3; INSERT INTO reestr (Col, Name) VALUES (99, 'x')");
    // A second module opens the same file while the fixture's own is still open.
    TDM again;
    again.Start(dataDir, true);
    EXPECT_EQ(again.Reestr().size(), 17u);
    EXPECT_EQ(again.Reestr().back().Name, "Rиз, кОм");
    EXPECT_EQ(scalar(again.Db(), "SELECT count(*) FROM ed_blok"), 1);
}

TEST(DmStart, ExistingFolderGetsOnlyTheMissingTables) {
    testsupport::TempDir dir;
    fs::create_directory(dir / "Data");
    {
        platform::sql::Database old(dir / "Data" / "info.db");
        // SQLite compares table names without case, so DKUST has to count as the existing dkust:
        // its odd columns and its row stay. The register has three rows without names, which the
        // start must replace by the full 17.
        old.exec("CREATE TABLE DKUST (Id_kust INTEGER PRIMARY KEY, Odd TEXT);"
                 "INSERT INTO DKUST VALUES (5, 'kept');"
                 "CREATE TABLE reestr (Col INTEGER, Name TEXT, Exist INTEGER, Data INTEGER, "
                 "Cfg INTEGER, Info TEXT);"
                 "INSERT INTO reestr (Col) VALUES (1), (2), (3);");
    }
    TDM dm;
    dm.Start(dir / "Data", true);
    for (const char* table : kTables)
        EXPECT_TRUE(dm.Db().tableExists(table)) << table;
    EXPECT_EQ(fieldsOf(dm.Db(), "dkust"), "Id_kust,Odd");
    EXPECT_EQ(text(dm.Db(), "SELECT Odd FROM dkust WHERE Id_kust = 5"), "kept");
    EXPECT_EQ(dm.Reestr().size(), 17u);
}

TEST(DmStart, ADatabaseFileThatIsDamagedIsReportedAndLeftAsItIs) {
    testsupport::TempDir dir;
    fs::create_directory(dir / "Data");
    const std::string junk(5000, '\x5A');
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // Start looks at them.
    std::ofstream(dir / "Data" / "info.db", std::ios::binary) << junk;
    TDM dm;
    // The junk has no SQLite header, so it cannot be opened as a database. Start must throw, and
    // must not put a new database in place of the file: the bytes are compared afterwards.
    EXPECT_THROW(dm.Start(dir / "Data", true), Error);
    EXPECT_EQ(readAll(dir / "Data" / "info.db"), junk);
}

TEST(DmStart, DataModuleCreateBuildsCfgAndTheDatabase) {
    testsupport::TempDir dir;
    ::setenv("STATIONLOG_DRIVE", dir.path().c_str(), 1);
    testsupport::WriteText(dir / "info.cfg", "[1]\r\ntip=3\r\nkod=16\r\n[100]\r\ntip=4\r\n0=1\r\n");
    // Cfg and DM are globals of the process; the test begins without a Cfg, so that the one
    // checked below comes from this call.
    info::Cfg.reset();
    // The path goes in without an extension, while the description written above is info.cfg in
    // the same folder.
    info::DataModuleCreate((dir / "info").string());
    ASSERT_TRUE(info::DM);
    ASSERT_TRUE(info::Cfg);
    EXPECT_TRUE(fs::is_regular_file(dir / "Data" / "info.db"));
    // The first start, too, ends with the description read and Info's folders made.
    EXPECT_TRUE(info::Cfg->DataExists);
    EXPECT_EQ(info::Cfg->Bufs.size(), 1u);
    for (const char* folder : {"Mailmek", "Arcin", "Out", "Tmp", "Arcdata"})
        EXPECT_TRUE(fs::is_directory(dir / folder)) << folder;
    EXPECT_EQ(info::DM->Reestr().size(), 17u);

    // The organisation name edited during the run is saved at exit.
    EXPECT_EQ(info::DM->BossName(), "");
    // There is no PostBoss here. DataModuleDestroy has to save the changed name itself and then
    // empty DM.
    info::DM->SetBossName("ООО «Нефть»");
    info::DataModuleDestroy();
    EXPECT_FALSE(info::DM);

    // Both globals are built anew, so the name checked below can only have come from the database.
    info::Cfg.reset();
    info::DataModuleCreate((dir / "info").string());
    EXPECT_TRUE(info::Cfg->DataExists);
    EXPECT_EQ(info::DM->BossName(), "ООО «Нефть»");
    info::DataModuleDestroy();
    // Leaves no global behind for the tests that run later in the same process.
    info::Cfg.reset();
    ::unsetenv("STATIONLOG_DRIVE");
}

// ---- other SQLite tools

// What the sqlite3 program prints for `sql` on `file`, then "exit <status>".
std::string sqliteShell(const fs::path& file, const std::string& sql) {
    // The path stands in single quotes and the SQL in double quotes, so `sql` may hold single
    // quotes but no double quotes, dollar signs or backticks. Error output is merged into the
    // text, and echo adds the status of sqlite3 as the last line.
    const std::string command =
        "sqlite3 -batch '" + file.string() + "' \"" + sql + "\" 2>&1; echo \"exit $?\"";
    std::string out;
    // If the shell cannot be started the result stays empty, without even the exit line, and an
    // exact comparison fails.
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char chunk[256];
        while (std::size_t n = std::fread(chunk, 1, sizeof chunk, p))
            out.append(chunk, n);
        ::pclose(p);
    }
    return out;
}

TEST_F(Dm, TheDatabaseOpensInTheStandardSqliteShell) {
    dm.AddFile("Отчёт_Ab.DAT", 1000, DateTime{2021, 3, 4}, DateTime{2021, 3, 5}, 2);
    add(Rec{});
    // Closed first, because the shell is going to write to the same file.
    dm.Close();
    // Reading alone would not prove enough: the INSERT makes the shell maintain the indexes of
    // dfile, which it can do only if they need no collation of the program's own. The output is
    // the check's ok, the two counts and the status.
    EXPECT_EQ(sqliteShell(dataDir / "info.db",
                          "PRAGMA integrity_check; SELECT count(*) FROM dfile; "
                          "SELECT count(*) FROM ed_blok; INSERT INTO dfile (Name) VALUES ('x');"),
              "ok\n1\n1\nexit 0\n");
}

// The dfile of the program's first version compared names through a collation of its own.
TEST(DmStart, AFirstVersionDatabaseIsBroughtUpToDateWhenOpened) {
    testsupport::TempDir dir{"Data"};
    const fs::path file = dir / "Data" / "info.db";
    const DateTime when{2021, 3, 4, 5, 6, 8};
    {
        platform::sql::Database old(file);
        // This dfile lacks NameKey and Hash, and its index uses UNOCASE. SQLite refuses an index
        // with an unknown collation, so the program's own connection must supply it; the standard
        // shell has none.
        old.exec("CREATE TABLE dfile (Id_file INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "Name VARCHAR(200), DT TEXT, ValDT INTEGER, Size INTEGER, DTObr TEXT, "
                 "Arc VARCHAR(10), Source VARCHAR(100), Tag INTEGER, Info VARCHAR(200));"
                 "CREATE INDEX idxFile ON dfile (Name COLLATE UNOCASE, ValDT, Size);");
        auto add = old.prepare("INSERT INTO dfile (Name, ValDT, Size, Tag) VALUES (?, ?, ?, 0)");
        // The two rows get the keys 1 and 2, which the searches after the upgrade rely on.
        add.bind(1, "Отчёт_Ab.DAT").bind(2, info::ValDT(when)).bind(3, 1000).run();
        add.bind(1, "second.dat").bind(2, info::ValDT(when)).bind(3, 5).run();
    }
    // Taken once the block above has closed the database; it later puts the old state back.
    const std::string oldCopy = readAll(file);
    // Confirms the starting point: the standard shell stumbles over the collation and names it.
    ASSERT_NE(sqliteShell(file, "PRAGMA integrity_check;").find("UNOCASE"), std::string::npos);

    TDM dm;
    dm.Start(dir / "Data", true);
    EXPECT_EQ(fieldsOf(dm.Db(), "dfile"), "Id_file,Name,DT,ValDT,Size,DTObr,Arc,Source,Tag,Info,"
                                          "NameKey,Hash");
    // The rows keep their keys and are found with the case of every letter turned round, Cyrillic
    // included. The next file gets 3, so the numbering goes on as well.
    EXPECT_EQ(dm.FindFile("оТЧЁТ_aB.dat", 1000, when), 1);
    EXPECT_EQ(dm.FindFile("SECOND.DAT", 5, when), 2);
    EXPECT_EQ(dm.AddFile("third.dat", 1, when, when, 2), 3);
    // No table or index definition may mention the collation any more, while idxFile must still
    // exist with its three columns.
    EXPECT_EQ(scalar(dm.Db(), "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%UNOCASE%'"), 0);
    EXPECT_EQ(scalar(dm.Db(), "SELECT count(*) FROM pragma_index_info('idxFile')"), 3);

    // The restore command opens a copy that may be of the first version as well.
    dm.Close();
    EXPECT_EQ(sqliteShell(file, "PRAGMA integrity_check;"), "ok\nexit 0\n");
    // Puts the old bytes back while no connection is open, then goes through Open instead of
    // Start: both ways have to upgrade.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << oldCopy;
    dm.Open(dir / "Data");
    EXPECT_EQ(dm.FindFile("ОТЧЁТ_AB.DAT", 1000, when), 1);
    dm.Close();
    EXPECT_EQ(sqliteShell(file, "PRAGMA integrity_check;"), "ok\nexit 0\n");
}

TEST_F(Dm, OrganisationRowIsAddedOnceThenUpdated) {
    // The first post adds the row and the second changes it, so the count stays 1. BossModified is
    // true only between an edit and its post.
    dm.SetBossName("Первая");
    dm.PostBoss();
    dm.SetBossName("Вторая");
    EXPECT_TRUE(dm.BossModified());
    dm.PostBoss();
    EXPECT_FALSE(dm.BossModified());
    EXPECT_EQ(rows("dboss"), 1);
    // A row added by someone else must not take over: OpenBoss reads again and still gives the
    // first one.
    db().exec("INSERT INTO dboss (Name) VALUES ('later row')");
    dm.OpenBoss();
    EXPECT_EQ(dm.BossName(), "Вторая");
}

// ---- records

TEST_F(Dm, DuplicateRuleKeepsDifferentRecordsOfOneStep) {
    // `change` turns a default Rec into the second record of the pair, and `rows` says how many of
    // the two remain. The key consists of well, block, type, the two-second step and the bytes;
    // file, offsets and milliseconds are not part of it. From 10:00:00, second 1 lies in the same
    // step (1 / 2 = 0) and second 2 in the next one.
    struct Case {
        const char* what;
        void (*change)(Rec&);
        int rows;
    };
    const Case cases[] = {
        {"the same record", [](Rec&) {}, 1},
        {"same step, same bytes", [](Rec& r) { r.dt.second = 1; }, 1},
        {"same step, other milliseconds", [](Rec& r) { r.dt.msec = 400; }, 1},
        {"same step, other file and offsets",
         [](Rec& r) {
             r.file = 2;
             r.adrSrc = 528;
             r.adrPzu = 64;
         },
         1},
        {"same step, other bytes",
         [](Rec& r) {
             r.dt.second = 1;
             r.bytes = "0A0103";
         },
         2},
        {"next step", [](Rec& r) { r.dt.second = 2; }, 2},
        {"other type", [](Rec& r) { r.buf = 11; }, 2},
        {"other block", [](Rec& r) { r.blok = 2; }, 2},
        {"other well", [](Rec& r) { r.well = 3; }, 2},
    };
    for (const auto& c : cases) {
        // Empties only the records; pads and wells stay from case to case, which does not affect
        // the counts.
        db().exec("DELETE FROM ed_blok");
        Rec second;
        c.change(second);
        add(Rec{});
        add(second);
        EXPECT_EQ(rows("ed_blok"), c.rows) << c.what;
    }
}

TEST_F(Dm, DatesOutsideTheDosRangeShareValDTZero) {
    // Outside 1980 to 2099 ValDT is 0, so such dates no longer tell records apart and only the
    // bytes do. 1979 and 2100 with equal bytes collide although they are 120 years apart.
    Rec early, late, lateOther;
    early.dt = {1979, 12, 31, 23, 59, 58};
    late.dt = {2100, 1, 1};
    lateOther.dt = {2150, 6, 1};
    lateOther.bytes = "FF";
    add(early);
    add(late);      // same key as the early one: dropped
    add(lateOther); // other bytes: kept
    EXPECT_EQ(rows("ed_blok"), 2);
    EXPECT_EQ(scalar(db(), "SELECT count(*) FROM ed_blok WHERE ValDT = 0"), 2);
    // The first record filed is the one that stays, and DT keeps its full date even though ValDT
    // could not.
    EXPECT_EQ(text(db(), "SELECT DT FROM ed_blok ORDER BY Id_ed"), "1979-12-31 23:59:58.000");
}

TEST_F(Dm, ARecordWithoutAValidDateIsFiledWithAnEmptyDate) {
    Rec r;
    // 30 February does not exist. The record is filed all the same, with NULL for the date and 0
    // for the key.
    r.dt = {2021, 2, 30, 10, 0, 0};
    add(r);
    EXPECT_EQ(scalar(db(), "SELECT count(*) FROM ed_blok WHERE DT IS NULL AND ValDT = 0"), 1);
}

TEST_F(Dm, AddEdCreatesPadAndWellOnce) {
    // The values differ from one another, so that two swapped columns would show up in the joined
    // string below.
    Rec r;
    r.file = 4;
    r.pad = 7;
    r.well = 0;
    r.blok = 9;
    r.buf = 12;
    r.pzu = 3;
    r.adrPzu = 0x1203;
    r.adrSrc = 1100;
    r.dt = {2010, 5, 6, 7, 8, 9, 200};
    r.bytes = "12DA0506070809AB";
    add(r);

    ASSERT_EQ(rows("dkust"), 1);
    EXPECT_EQ(text(db(), "SELECT N_kust || '|' || Name || '|' || Id_boss || '|' || Id_mesto "
                         "FROM dkust"),
              "7|Куст|0|0");
    // The keys are read back, not assumed, and then used to check the links from well to pad and
    // from record to well.
    const auto pad = scalar(db(), "SELECT Id_kust FROM dkust");
    ASSERT_EQ(rows("dskvag"), 1);
    EXPECT_EQ(text(db(), "SELECT N_skv || '|' || Id_kust || '|' || Name FROM dskvag"),
              "0|" + std::to_string(pad) + "|Скважина");
    const auto well = scalar(db(), "SELECT Id_skv FROM dskvag");
    EXPECT_EQ(text(db(), "SELECT Id_blok || '|' || Id_skv || '|' || DT || '|' || Buf || '|' || "
                         "AdrSrc || '|' || Id_file || '|' || Id_buf || '|' || Pzu || '|' || Tag "
                         "|| '|' || AdrPzu FROM ed_blok"),
              "9|" + std::to_string(well) +
                  "|2010-05-06 07:08:09.200|12DA0506070809AB|1100|4|12|3|1|" +
                  std::to_string(0x1203));
    // 06.05.2010 07:08:09 in the DOS format: years since 1980, month, day, hour, minute, seconds/2.
    EXPECT_EQ(scalar(db(), "SELECT ValDT FROM ed_blok"),
              (30LL << 25) | (5 << 21) | (6 << 16) | (7 << 11) | (8 << 5) | 4);

    // Pad 7 is found again, so only a second well is added. The third record returns to well 0 and
    // adds neither.
    r.well = 3;
    r.bytes = "13";
    add(r);
    r.well = 0;
    r.bytes = "14";
    add(r);
    EXPECT_EQ(rows("dkust"), 1);
    EXPECT_EQ(rows("dskvag"), 2);
    // Tag follows the well number: 1 for the records of well 0 and 0 for that of well 3, in order
    // of filing.
    EXPECT_EQ(text(db(), "SELECT group_concat(Tag) FROM (SELECT Tag FROM ed_blok ORDER BY Id_ed)"),
              "1,0,1");
}

// Records filed with remembered well keys land where the lookups would have put them.
TEST_F(Dm, RememberedWellKeysFileEachRecordUnderItsOwnWell) {
    // A pad that exists beforehand, under a name AddEd would not give, shows whether pad 4 is
    // looked up or made anew.
    db().exec("INSERT INTO dkust (N_kust, Name) VALUES (4, 'older')");
    const TDM::WellKeyScope keys(dm);
    // Well 2 occurs under pads 3 and 4 in turn: keys remembered by well number alone would file
    // the second record under the wrong pad. The pairs make three pads (3, 4, 0) and four wells
    // (3/2, 4/2, 3/1, 0/0).
    const std::pair<int, int> order[] = {{3, 2}, {4, 2}, {3, 1}, {3, 2}, {4, 2}, {0, 0}};
    for (int i = 0; i < static_cast<int>(std::size(order)); ++i)
        add(Rec{.pad = order[i].first, .well = order[i].second, .bytes = std::to_string(i)});
    // Equals the first record of the loop, pad 3, well 2 and bytes "0", so the list below still
    // has six entries.
    add(Rec{.pad = 3, .well = 2, .bytes = "0"}); // still a duplicate
    EXPECT_EQ(rows("dkust"), 3);
    EXPECT_EQ(rows("dskvag"), 4);
    EXPECT_EQ(text(db(), "SELECT group_concat(x, ' ') FROM (SELECT k.Name || k.N_kust || '/' || "
                         "s.N_skv AS x FROM ed_blok e JOIN dskvag s ON s.Id_skv = e.Id_skv "
                         "JOIN dkust k ON k.Id_kust = s.Id_kust ORDER BY e.Id_ed)"),
              "Куст3/2 older4/2 Куст3/1 Куст3/2 older4/2 Куст0/0");
}

TEST_F(Dm, RememberedWellKeysEndBeforeTheirTransaction) {
    {
        // The order of the two declarations matters: `keys` is destroyed first and the transaction
        // after it, so no remembered key outlives the rows it points to.
        platform::sql::Transaction tx(db());
        const TDM::WellKeyScope keys(dm);
        add(Rec{.pad = 5, .well = 1});
    } // rolled back: pad, well and record are gone
    EXPECT_EQ(rows("dskvag"), 0);
    {
        const TDM::WellKeyScope keys(dm);
        // Had the key of the rolled-back well been kept, this record would point to a row that is
        // gone, and the join below would find nothing.
        add(Rec{.pad = 5, .well = 1});
    }
    EXPECT_EQ(scalar(db(), "SELECT count(*) FROM ed_blok JOIN dskvag USING (Id_skv)"), 1);
}

TEST_F(Dm, AddEdUsesTheFirstOfSeveralPadsWithOneNumber) {
    // Two pads share number 7. The one with the lowest Id_kust is used, 4, although 10 was
    // inserted first.
    db().exec("INSERT INTO dkust (Id_kust, N_kust, Name) VALUES (10, 7, 'a'), (4, 7, 'b')");
    add(Rec{.pad = 7});
    EXPECT_EQ(scalar(db(), "SELECT Id_kust FROM dskvag"), 4);
}

TEST_F(Dm, OnlyAUniqueRejectionIsSilent) {
    // A well that cannot be inserted stops the record, with remembered keys as well; the
    // failed lookup is not remembered.
    for (int well : {7, 8}) {
        // Well 7 runs without remembered keys and well 8 with them. The numbers differ so that the
        // second pass also has to insert a well of its own.
        const bool remembered = well == 8;
        SCOPED_TRACE(remembered);
        // The optional lets the scope begin only in the second pass and still last to the end of
        // that pass.
        std::optional<TDM::WellKeyScope> keys;
        if (remembered)
            keys.emplace(dm);
        db().exec(
            "CREATE TRIGGER nowell BEFORE INSERT ON dskvag BEGIN SELECT RAISE(ABORT, 'no'); END");
        EXPECT_THROW(add(Rec{.well = well}), Error);
        EXPECT_EQ(rows("ed_blok"), 0);
        db().exec("DROP TRIGGER nowell");
        // The same well goes in once the trigger is gone. With remembered keys this also shows
        // that the failure left no useless key behind.
        add(Rec{.well = well});
        EXPECT_EQ(scalar(db(), "SELECT count(*) FROM ed_blok JOIN dskvag USING (Id_skv)"), 1);
        db().exec("DELETE FROM ed_blok");
    }

    // Another constraint than the unique index.
    db().exec("CREATE TRIGGER norec BEFORE INSERT ON ed_blok BEGIN SELECT RAISE(ABORT, 'no'); END");
    try {
        // Caught by hand because the kind of error matters: an abort raised by a trigger is a
        // constraint error too, but not the unique one that AddEd passes over in silence.
        add(Rec{});
        FAIL() << "refused record went unreported";
    } catch (const Error& e) {
        EXPECT_FALSE(e.isUniqueViolation());
    }
    db().exec("DROP TRIGGER norec");

    // Disk full.
    add(Rec{});
    // Caps the file at its present size, so a record that needs new pages fails as it would on a
    // full disk; the 8000 characters below are meant to need them.
    db().exec("PRAGMA max_page_count = " + std::to_string(scalar(db(), "PRAGMA page_count")));
    Rec big;
    big.dt.second = 4;
    big.bytes = std::string(8000, 'A');
    EXPECT_THROW(add(big), Error);
    EXPECT_NO_THROW(add(Rec{})); // the duplicate needs no page
    EXPECT_EQ(rows("ed_blok"), 1);
}

TEST_F(Dm, RecordsInsideATransactionRollBackTogether) {
    {
        // The transaction is not committed, so leaving the block rolls it back. If the rejected
        // duplicate ended it early, the record of well 5 would be filed on its own and survive.
        platform::sql::Transaction tx(db());
        add(Rec{});
        add(Rec{}); // dropped, the transaction goes on
        add(Rec{.well = 5});
    }
    EXPECT_EQ(rows("ed_blok"), 0);
    EXPECT_EQ(rows("dskvag"), 0);
}

TEST(ValDT, PacksTheDosDateTime) {
    struct Case {
        DateTime t;
        std::int64_t expected;
    };
    // The second case written out: 2001 - 1980 = 21 goes above bit 25, then month 2, day 3, hour
    // 4, minute 5, and 7 / 2 = 3 for the seconds. Odd seconds and milliseconds are lost, so 59.999
    // gives 29. A date out of range or not in the calendar gives 0.
    const Case cases[] = {
        {{1980, 1, 1}, (1 << 21) | (1 << 16)},
        {{2001, 2, 3, 4, 5, 7}, (21LL << 25) | (2 << 21) | (3 << 16) | (4 << 11) | (5 << 5) | 3},
        {{2099, 12, 31, 23, 59, 59, 999},
         (119LL << 25) | (12 << 21) | (31 << 16) | (23 << 11) | (59 << 5) | 29},
        {{1979, 12, 31, 23, 59, 59}, 0},
        {{2100, 1, 1}, 0},
        {{2021, 2, 29}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(info::ValDT(c.t), c.expected) << c.t.text();
    // Years from 2044 on need the 32nd bit and must still sort after earlier ones.
    EXPECT_GT(info::ValDT({2044, 1, 1}), info::ValDT({2043, 12, 31, 23, 59, 58}));
    // 2044 - 1980 = 64, and 64 << 25 is 2147483648, one more than a signed 32-bit number holds.
    // Cut to 32 bits it would turn negative and sort before everything else.
    EXPECT_GT(info::ValDT({2044, 1, 1}), 0);
}

TEST(Device, NamesTheBlock) {
    // Arguments are type, number and version. Types 54 and 77 have names of their own, followed by
    // two spaces; the others appear as two hexadecimal digits, so 5 becomes 05.
    EXPECT_EQ(info::Device(54, 3, 105), "КСУ  № 3 версия 105");
    EXPECT_EQ(info::Device(77, 1, 2), "ПЧ  № 1 версия 2");
    EXPECT_EQ(info::Device(5, 12, 0), "05 № 12 версия 0");
    EXPECT_EQ(info::Device(0xAB, 0, 7), "AB № 0 версия 7");
    // The row gives the same text from its own fields. The extra parentheses keep the macro from
    // splitting the braces at their commas.
    EXPECT_EQ((info::BlokRow{1, 77, 2, "", 300}.Device()), "ПЧ  № 2 версия 300");
}

// ---- files and blocks

TEST_F(Dm, FindFileIgnoresCaseButNeedsDateAndSize) {
    const DateTime when{2021, 3, 4, 5, 6, 8};
    const int id = dm.AddFile("Отчёт_Ab.DAT", 1000, when, DateTime{2021, 3, 5}, 2);
    // Same date and size as the first file, so only the name can tell the two apart.
    dm.AddFile("other.dat", 1000, when, DateTime{2021, 3, 5}, 2);
    struct Case {
        const char* name;
        std::int64_t size;
        DateTime dt;
        int expected;
    };
    // Second 9 still matches 8 because 9 / 2 = 4 as well, while 10 gives 5 and does not. Case is
    // ignored, but е and ё remain different letters.
    const Case cases[] = {
        {"Отчёт_Ab.DAT", 1000, when, id},
        {"оТЧЁТ_aB.dat", 1000, when, id},
        {"ОТЧЁТ_AB.DAT", 1000, {2021, 3, 4, 5, 6, 9}, id}, // same 2-second step
        {"Отчёт_Ab.DAT", 1001, when, -1},
        {"Отчёт_Ab.DAT", 1000, {2021, 3, 4, 5, 6, 10}, -1},
        {"Отчет_Ab.DAT", 1000, when, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dm.FindFile(c.name, c.size, c.dt), c.expected) << c.name;

    const auto row = dm.File(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ValDT, (41LL << 25) | (3 << 21) | (4 << 16) | (5 << 11) | (6 << 5) | 4);
    EXPECT_EQ(row->DT, when);
    EXPECT_EQ(row->Tag, 2);
}

TEST_F(Dm, FileStatesAndArchiveNames) {
    const DateTime t{2022, 1, 1};
    const int a = dm.AddFile("a", 1, t, t, 2);
    const int b = dm.AddFile("b", 2, t, t, 2);
    // Tagged in the order b, a, yet the list below starts with a: it goes by key, not by time of
    // change.
    dm.SetFileTag(b, 1);
    dm.SetFileTag(a, 1);
    const auto ready = dm.FilesWithTag(1);
    ASSERT_EQ(ready.size(), 2u);
    EXPECT_EQ(ready[0].Id_file, a);
    dm.SetFileArc(a, std::to_string(a) + ".arc");
    // Changing the state takes the file off the list of tag 1 but leaves its archive name alone.
    dm.SetFileTag(a, 0);
    EXPECT_EQ(dm.File(a)->Arc, std::to_string(a) + ".arc");
    EXPECT_EQ(dm.FilesWithTag(1).size(), 1u);
    EXPECT_FALSE(dm.File(999));
}

TEST_F(Dm, BlocksAreFoundByDeviceAndNumber) {
    EXPECT_FALSE(dm.FindBlok(54, 1));
    const int first = dm.AddBlok(54, 1, "Шкаф", 105);
    // The same device and number with another version is a block of its own: AddBlok does not
    // merge, and FindBlok gives the first one added.
    dm.AddBlok(54, 1, "", 106);
    dm.AddBlok(77, 1, "", 3);
    EXPECT_EQ(dm.FindBlok(54, 1), first);
    const auto row = dm.Blok(first);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Skaf, "Шкаф");
    EXPECT_EQ(row->Device(), "КСУ  № 1 версия 105");
    EXPECT_FALSE(dm.Blok(99));
}

// ---- tree and reading

class DmTree : public Dm {
protected:
    // The database hands out these keys, so SetUp looks them up by pad and well number, each of
    // which occurs once in this fixture.
    int pad3 = 0, pad0 = 0, wellA = 0, wellB = 0, wellC = 0;

    void SetUp() override {
        // Has to come first: it starts the module that the records below go into.
        Dm::SetUp();
        // Pad 3: well 2 with blocks 1 and 2, well 1 with block 1; pad 0: well 0, no records.
        add(Rec{.pad = 3, .well = 2, .blok = 2, .dt = {2020, 1, 2}});
        add(Rec{.pad = 3, .well = 2, .blok = 1, .dt = {2020, 1, 3}});
        add(Rec{.pad = 3, .well = 2, .blok = 1, .dt = {2020, 1, 1}});
        // Type 255 marks unknown bytes. The date in 2000 is earlier than the others, so it would
        // show up as the start of the period if such rows were counted.
        add(Rec{.pad = 3, .well = 2, .blok = 1, .buf = 255, .dt = {2000, 1, 1}});
        add(Rec{.pad = 3, .well = 1, .blok = 1, .dt = {2020, 1, 5}});
        add(Rec{.pad = 3, .well = 1, .blok = 3, .buf = 255, .dt = {2000, 1, 1}});
        // Pad 0 is added after pad 3 and so has the higher key; a list ordered by key instead of
        // by number would show it second. last_insert_rowid() ties the well to the pad just added.
        db().exec("INSERT INTO dkust (N_kust, Name) VALUES (0, 'Куст');"
                  "INSERT INTO dskvag (N_skv, Id_kust, Name) VALUES (0, last_insert_rowid(), 'x')");
        pad3 = static_cast<int>(scalar(db(), "SELECT Id_kust FROM dkust WHERE N_kust = 3"));
        pad0 = static_cast<int>(scalar(db(), "SELECT Id_kust FROM dkust WHERE N_kust = 0"));
        wellA = static_cast<int>(scalar(db(), "SELECT Id_skv FROM dskvag WHERE N_skv = 2"));
        wellB = static_cast<int>(scalar(db(), "SELECT Id_skv FROM dskvag WHERE N_skv = 1"));
        wellC = static_cast<int>(scalar(db(), "SELECT Id_skv FROM dskvag WHERE N_skv = 0"));
    }
};

TEST_F(DmTree, ListsPadsWellsBlocksAndPeriods) {
    const auto pads = dm.Pads();
    ASSERT_EQ(pads.size(), 2u);
    EXPECT_EQ(pads[0].N_kust, 0);
    EXPECT_EQ(pads[1].Id_kust, pad3);
    EXPECT_EQ(pads[1].Name, "Куст");

    const auto wells = dm.Wells(pad3);
    ASSERT_EQ(wells.size(), 2u);
    EXPECT_EQ(wells[0].Id_skv, wellB); // by well number
    EXPECT_EQ(wells[1].Name, "Скважина");
    EXPECT_TRUE(dm.Wells(9999).empty());

    // Each block comes once, in order of number, although block 2 was filed first and block 1 has
    // several records.
    EXPECT_EQ(dm.BlocksOfWell(wellA), (std::vector<int>{1, 2}));
    EXPECT_EQ(dm.BlocksOfWell(wellB), (std::vector<int>{1, 3})); // 3 has only unknown bytes
    EXPECT_TRUE(dm.BlocksOfWell(wellC).empty());

    const auto period = dm.Period(1, wellA);
    ASSERT_TRUE(period);
    EXPECT_EQ(period->First, (DateTime{2020, 1, 1}));
    EXPECT_EQ(period->Last, (DateTime{2020, 1, 3}));
    // Block 3 of this well has only type 255, so it is listed as a block but has no period.
    EXPECT_FALSE(dm.Period(3, wellB));
}

TEST_F(DmTree, ReadsRecordsThroughAFilterInKeyOrder) {
    // 1970 has ValDT 0, so this record has to come first in key order while still showing its real
    // date.
    add(Rec{.pad = 3, .well = 2, .blok = 1, .dt = {1970, 1, 1}, .bytes = "EE"});
    // The conditions are joined by AND: of the five records of this well, block 2 and type 255
    // fall out and three remain.
    const Filter f = Filter().eq("Id_skv", wellA).eq("Id_blok", 1).ne("Id_buf", 255);
    EXPECT_EQ(dm.CountEd(f), 3);
    std::vector<std::string> dates;
    dm.ForEachEd(f, [&](const info::EdRow& r) { dates.push_back(r.DT->text().substr(0, 10)); });
    EXPECT_EQ(dates, (std::vector<std::string>{"1970-01-01", "2020-01-01", "2020-01-03"}));
    EXPECT_EQ(dm.FirstEd(f)->Buf, "EE"); // ValDT 0 comes first
    EXPECT_EQ(dm.LastEd(f)->DT, (DateTime{2020, 1, 3}));
    EXPECT_FALSE(dm.FirstEd(Filter().eq("Id_skv", -1)));

    // The copy narrows the period and leaves `f` as it was. The upper bound runs to the last
    // millisecond of 2 January; of the three records only that of 1 January lies within.
    Filter period = f;
    period.between("DT", DateTime{2020, 1, 1}, DateTime{2020, 1, 2, 23, 59, 59, 999});
    EXPECT_EQ(dm.CountEd(period), 1);
}

// Counts the virtual machine steps of a connection in hundreds, while it lives.
class StepCounter {
public:
    explicit StepCounter(platform::sql::Database& db) : db_(db) {
        // SQLite calls Tick about once in every 100 steps and holds a pointer to hundreds_. The
        // destructor therefore removes the handler, and copying is forbidden, since a copy's
        // destructor would remove it too early.
        sqlite3_progress_handler(db_.handle(), 100, &StepCounter::Tick, &hundreds_);
    }
    ~StepCounter() { sqlite3_progress_handler(db_.handle(), 0, nullptr, nullptr); }
    StepCounter(const StepCounter&) = delete;
    StepCounter& operator=(const StepCounter&) = delete;
    int hundreds() const { return hundreds_; }

private:
    static int Tick(void* count) {
        ++*static_cast<int*>(count);
        // Zero lets the query go on; any other value would interrupt it.
        return 0;
    }
    platform::sql::Database& db_;
    int hundreds_ = 0;
};

// The tree asks for the blocks of a well and each block's first and last date. With thousands
// of records in one block these cost a row of the kept periods each, not a pass over records.
TEST_F(DmTree, BlocksAndPeriodsCostNoPassOverTheRecords) {
    {
        platform::sql::Transaction tx(db());
        TDM::PeriodScope periods(dm);
        // Puts 10,000 records into each of blocks 1 and 2, all of one date; the differing bytes
        // keep them from being duplicates.
        for (int i = 0; i < 20000; ++i)
            add(Rec{.pad = 3,
                    .well = 2,
                    .blok = 1 + i % 2,
                    .dt = {2021, 1, 1, 0, 0, 0, 0},
                    .bytes = std::to_string(i)});
        // The scope gathers the changes to the periods; Flush writes them while the transaction is
        // open, so that they are committed together with the records.
        periods.Flush();
        tx.commit();
    }
    // Started after the filing, so that only the two reads below are counted.
    StepCounter steps(db());
    EXPECT_EQ(dm.BlocksOfWell(wellA), (std::vector<int>{1, 2}));
    const auto period = dm.Period(1, wellA);
    ASSERT_TRUE(period);
    EXPECT_EQ(period->First, (DateTime{2020, 1, 1}));
    EXPECT_EQ(period->Last, (DateTime{2021, 1, 1}));
    // Fewer than 10 calls means about 1000 steps at most for both reads together.
    EXPECT_LT(steps.hundreds(), 10); // a scan of one block alone takes over 10,000 steps
}

// The kept periods follow every way records come and go: one by one or gathered in a scope,
// duplicates, rows of unknown bytes, records without a date, a rolled-back scope, and deletions
// of whole blocks and wells or of part of a block.
TEST_F(DmTree, KeptPeriodsFollowTheRecords) {
    // Compares the kept periods with those worked out afresh from the records; `when` names the
    // step that broke them.
    auto same = [&](const char* when) {
        EXPECT_EQ(testsupport::KeptPeriods(db()), testsupport::PeriodsOfRecords(db())) << when;
    };
    same("records filed one by one");
    {
        platform::sql::Transaction tx(db());
        TDM::PeriodScope periods(dm);
        add(Rec{.pad = 3, .well = 2, .blok = 1, .dt = {2019, 12, 31}}); // earlier first
        add(Rec{.pad = 3, .well = 2, .blok = 1, .dt = {2019, 12, 31}}); // a duplicate
        add(Rec{.pad = 3, .well = 1, .blok = 3, .dt = {2022, 2, 2}});   // 255 only so far
        add(Rec{.pad = 4, .well = 9, .blok = 5, .buf = 255, .dt = {2000, 1, 1}});
        periods.Flush();
        tx.commit();
    }
    same("a scope flushed before its commit");
    EXPECT_EQ(dm.Period(3, wellB)->First, (DateTime{2022, 2, 2}));
    {
        platform::sql::Transaction tx(db());
        TDM::PeriodScope periods(dm);
        // Neither flushed nor committed: the scope ends first, then the transaction rolls back,
        // and 2030 must not remain as the last date.
        add(Rec{.pad = 3, .well = 2, .blok = 1, .dt = {2030, 1, 1}});
    } // rolled back
    same("a rolled-back scope");
    EXPECT_EQ(dm.Period(1, wellA)->Last, (DateTime{2020, 1, 3}));

    add(Rec{.pad = 3, .well = 2, .blok = 2, .dt = {2021, 2, 30}}); // no date: comes first
    same("a record without a date");
    // The period exists, but its first date is empty, because the undated record has ValDT 0 and
    // sorts before the others.
    EXPECT_FALSE(dm.Period(2, wellA)->First);

    // Removes just the earliest date of block 1, so the start of its period has to be found anew
    // among the records left: 1 January 2020.
    dm.DeleteEd(
        Filter().eq("Id_skv", wellA).eq("Id_blok", 1).eq("ValDT", info::ValDT({2019, 12, 31})));
    same("part of a block deleted");
    EXPECT_EQ(dm.Period(1, wellA)->First, (DateTime{2020, 1, 1}));
    // With its last record gone the block must lose its kept period too, or the tree would go on
    // listing it.
    dm.DeleteEd(Filter().eq("Id_skv", wellA).eq("Id_blok", 2));
    same("a block deleted");
    EXPECT_EQ(dm.BlocksOfWell(wellA), std::vector<int>{1});
    dm.DeleteEd(Filter().eq("Id_skv", wellB));
    same("a well deleted");
    EXPECT_TRUE(dm.BlocksOfWell(wellB).empty());
}

TEST(DmStart, AnExistingDatabaseGetsItsKeptPeriodsWhenOpened) {
    testsupport::TempDir dir;
    {
        TDM first;
        first.Start(dir / "Data", false);
        first.AddEd(1, 1, 1, 1, 10, 0, 0, DateTime{2020, 1, 2}, 0, "AA");
        first.AddEd(1, 1, 1, 1, 10, 0, 0, DateTime{2020, 1, 5}, 0, "AB");
        first.AddEd(1, 1, 1, 2, 255, 0, 0, DateTime{2000, 1, 1}, 0, "FF");
        // Leaves a database with records but without kept periods; the next start has to build
        // them from ed_blok.
        first.Db().exec("DROP TABLE ed_period");
    }
    TDM dm;
    dm.Start(dir / "Data", true);
    // In a new database the first well gets key 1. Block 2 is listed although its only record is
    // of type 255, for which Period gives nothing.
    EXPECT_EQ(dm.BlocksOfWell(1), (std::vector<int>{1, 2}));
    EXPECT_EQ(dm.Period(1, 1)->First, (DateTime{2020, 1, 2}));
    EXPECT_EQ(dm.Period(1, 1)->Last, (DateTime{2020, 1, 5}));
    EXPECT_FALSE(dm.Period(2, 1));

    // An ed_blok of another structure has no periods; the start goes on all the same.
    testsupport::TempDir odd;
    fs::create_directory(odd / "Data");
    // The temporary connection closes at the end of the statement, before Start opens the file.
    platform::sql::Database(odd / "Data" / "info.db")
        .exec("CREATE TABLE ed_blok (Id_ed INTEGER PRIMARY KEY, Odd TEXT)");
    TDM other;
    other.Start(odd / "Data", true);
    EXPECT_EQ(other.Reestr().size(), 17u);
}

// ---- work tables

info::WorkRow workRow(DateTime dt, int id, const std::string& name) {
    // Fills the fields the test looks at and leaves the rest empty. 47 is the position of Tag, the
    // last field.
    info::WorkRow r;
    r.DT = dt;
    r.Id = id;
    r.Name = name;
    r.NumAt(info::WorkField("I%")) = 42;
    r.NumAt(47) = -1;
    return r;
}

TEST_F(Dm, WorkTablesKeepRowsAndJoinForTheFullProtocol) {
    using info::WorkTable;
    // Inserted out of date order, so that the order checked below must come from the reading.
    dm.AddWork(WorkTable::Data, workRow({2020, 1, 2}, 311, "event b"));
    dm.AddWork(WorkTable::Data, workRow({2020, 1, 1}, 5, "event a"));
    dm.AddWork(WorkTable::Data, workRow({2020, 3, 1}, 5, "late"));
    dm.AddWork(WorkTable::Par, workRow({2020, 1, 1, 12}, 402, "par hidden"));
    dm.AddWork(WorkTable::Par, workRow({2020, 1, 1, 6}, 300, "par shown"));

    std::vector<std::string> names;
    auto collect = [&](const info::WorkRow& r) { names.push_back(r.Name); };
    // The upper bound is the very start of 31 January; the row of 1 March falls out.
    const Filter january = Filter().between("DT", DateTime{2020, 1, 1}, DateTime{2020, 1, 31});
    dm.ForEachWork(WorkTable::Data, january, collect);
    EXPECT_EQ(names, (std::vector<std::string>{"event a", "event b"}));

    names.clear();
    // The period applies to both tables, the second filter to Par alone: "event b" has Id 311 and
    // still appears, while 402 is dropped. Rows of the two tables are merged by date, so the 6
    // o'clock row of Par falls between the two events.
    dm.ForEachFullProtocol(january, Filter().ne("Id", 311).ne("Id", 402), collect);
    EXPECT_EQ(names, (std::vector<std::string>{"event a", "par shown", "event b"}));

    info::WorkRow back;
    dm.ForEachWork(WorkTable::Par, Filter().eq("Id", 300),
                   [&](const info::WorkRow& r) { back = r; });
    EXPECT_EQ(back.NumAt(22), 42);
    EXPECT_EQ(back.NumAt(47), -1);
    // A field that was not set comes back empty, not as zero; At() shows the same as monostate and
    // otherwise holds the type of the field.
    EXPECT_EQ(back.NumAt(6), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(back.At(5))); // empty Regim
    EXPECT_EQ(std::get<DateTime>(back.At(1)), (DateTime{2020, 1, 1, 6}));
    EXPECT_EQ(std::get<std::int64_t>(back.At(22)), 42);

    // A read of some fields: those, the key and the date; the rest stay empty.
    const std::vector<int> some{info::WorkField("I%"), 3};
    std::vector<info::WorkRow> read;
    dm.ForEachFullProtocol(
        january, Filter().ne("Id", 311).ne("Id", 402),
        [&](const info::WorkRow& r) { read.push_back(r); }, some);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1].Name, "par shown");
    EXPECT_EQ(read[1].NumAt(22), 42);
    EXPECT_EQ(read[1].DT, (DateTime{2020, 1, 1, 6}));
    EXPECT_GT(read[1].Id_data, 0);
    // Id takes part in the filter but was not asked for, so it stays empty: filtering does not
    // depend on which fields are read.
    EXPECT_EQ(read[1].Id, std::nullopt);
    EXPECT_EQ(read[1].NumAt(47), std::nullopt);

    // Clearing one work table must leave the rows of the other.
    dm.ClearWork(WorkTable::Data);
    EXPECT_EQ(rows("data"), 0);
    EXPECT_EQ(rows("Par"), 2);
}

} // namespace
