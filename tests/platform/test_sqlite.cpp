/*
 * Exercises the SQLite wrapper against real database files in a temporary folder: binding and
 * reading values, error codes, nested transactions, collation, backups, damage checks, waiting on
 * locks and plain file copies. The fixture keeps one writing connection open, and tests add
 * further connections or alter files beside it where two parties are needed. Failures are expected
 * as exceptions, and after many of them the test goes on to check that the connection, the
 * statement or the files were left as they should be.
 */
#include "platform/sqlite.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

namespace {

using platform::DateTime;
using namespace platform::sql;

class SqliteTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Declared after the folder so that it is destroyed first: the connection is closed before the
    // folder object goes.
    Database db{dir / "t.db"};

    // The argument is pasted into the SQL as it stands, so a condition may follow the table name,
    // as in "t WHERE x = 2".
    std::int64_t count(const std::string& table) {
        auto q = db.prepare("SELECT count(*) FROM " + table);
        q.step();
        return q.getInt(0);
    }
};

TEST_F(SqliteTest, BindsAndReadsEveryKindOfValue) {
    db.exec("CREATE TABLE t (i INTEGER, r REAL, s TEXT, d TEXT)");
    const DateTime when{2024, 2, 29, 13, 14, 15, 160};
    auto ins = db.prepare("INSERT INTO t VALUES (?, ?, ?, ?)");
    // 1 << 40 does not fit in 32 bits, so a value narrowed on its way in or out would show. The
    // same statement is bound again right after run(), with no reset between.
    ins.bind(1, std::int64_t{1} << 40).bind(2, 2.5).bind(3, "Куст").bind(4, when).run();
    ins.bind(1, nullptr)
        .bind(2, Value{})
        .bind(3, std::string())
        .bind(4, DateTime{2021, 2, 30})
        .run();

    auto q = db.prepare("SELECT i, r, s, d FROM t ORDER BY rowid");
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.getInt(0), std::int64_t{1} << 40);
    EXPECT_EQ(q.getDouble(1), 2.5);
    EXPECT_EQ(q.getText(2), "Куст");
    EXPECT_EQ(q.getText(3), "2024-02-29 13:14:15.160");
    EXPECT_EQ(q.getDateTime(3), when);
    ASSERT_TRUE(q.step());
    EXPECT_TRUE(q.isNull(0));
    EXPECT_EQ(q.getOptInt(0), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(q.get(1)));
    EXPECT_FALSE(q.isNull(2)); // an empty text stays a text
    EXPECT_TRUE(q.isNull(3));  // an impossible date is stored empty
    EXPECT_EQ(q.getDateTime(3), std::nullopt);
    EXPECT_FALSE(q.step());
}

TEST_F(SqliteTest, ErrorsCarryTheirCodeAndStatement) {
    db.exec("CREATE TABLE t (k INTEGER, n INTEGER NOT NULL)");
    db.exec("CREATE UNIQUE INDEX tk ON t (k)");
    auto ins = db.prepare("INSERT INTO t VALUES (?, ?)");
    ins.bind(1, 1).bind(2, 1).run();

    // The key 1 is already in the table. Both this failure and the null below carry the same
    // primary code, SQLITE_CONSTRAINT, so only isUniqueViolation() tells a duplicate from other
    // broken constraints.
    try {
        ins.bind(1, 1).bind(2, 2).run();
        FAIL() << "duplicate accepted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.isUniqueViolation());
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT);
        EXPECT_EQ(e.sql(), "INSERT INTO t VALUES (?, ?)");
    }
    try {
        // Key 2 is new, so NOT NULL is the only constraint this row breaks.
        ins.bind(1, 2).bind(2, nullptr).run();
        FAIL() << "null accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT);
        EXPECT_FALSE(e.isUniqueViolation());
    }
    try {
        db.prepare("SELEC 1");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), SQLITE_ERROR);
        EXPECT_EQ(e.sql(), "SELEC 1");
    }
    // The statement stays usable after its failures.
    ins.bind(1, 3).bind(2, 3).run();
    // Rows (1, 1) and (3, 3); neither refused insert left anything behind.
    EXPECT_EQ(count("t"), 2);
}

TEST_F(SqliteTest, OpeningWhatIsNotThereFails) {
    try {
        // The default mode creates a missing file but not a missing folder. The ReadWrite case
        // below has its folder and fails because that mode creates nothing.
        Database missing(dir / "no" / "such.db");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), SQLITE_CANTOPEN);
    }
    EXPECT_THROW(Database(dir / "absent.db", Database::Mode::ReadWrite), Error);
}

// A writing connection never opens through a link at the file's name or a journal's: a dangling
// one would make SQLite create what it names, one to a database would change that database.
TEST_F(SqliteTest, WritingConnectionsRefuseLinks) {
    db.exec("CREATE TABLE t (x)");
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        for (const bool dangling : {true, false}) {
            for (const Database::Mode mode :
                 {Database::Mode::ReadWriteCreate, Database::Mode::ReadWrite}) {
                SCOPED_TRACE(std::string("suffix '") + suffix + (dangling ? "', dangling" : "'"));
                testsupport::TempDir other;
                const std::filesystem::path name = other / "info.db";
                // For a journal suffix the database itself must be real, or ReadWrite would fail
                // for want of the file and not because of the link. Without a suffix the link
                // takes that very name, so no copy may stand there.
                if (*suffix != '\0')
                    std::filesystem::copy_file(dir / "t.db", name);
                std::filesystem::path link = name;
                link += suffix;
                // The dangling link names a file that does not exist, so its absence after the
                // attempt shows that nothing was created through the link. The other link leads to
                // the fixture's own database.
                std::filesystem::create_symlink(dangling ? other / "made" : dir / "t.db", link);
                try {
                    Database opened(name, mode);
                    // ADD_FAILURE records the failure and goes on, where FAIL would leave the test
                    // and skip the remaining combinations.
                    ADD_FAILURE() << "opened";
                } catch (const Error& e) {
                    EXPECT_EQ(e.extendedCode(), SQLITE_CANTOPEN_SYMLINK);
                    EXPECT_EQ(e.failure(), Failure::Link);
                    // The message must name the link itself, suffix included, and not just the
                    // database that was asked for.
                    EXPECT_NE(std::string(e.what()).find(link.string()), std::string::npos);
                }
                EXPECT_FALSE(std::filesystem::exists(other / "made"));
            }
        }
    }
    EXPECT_TRUE(db.tableExists("t"));
}

TEST_F(SqliteTest, TransactionCommitsOnlyWhenAsked) {
    db.exec("CREATE TABLE t (x INTEGER)");
    {
        // Leaving the block without commit() rolls the insert back, so the count below is 0.
        Transaction tx(db);
        db.exec("INSERT INTO t VALUES (1)");
        EXPECT_TRUE(db.inTransaction());
    }
    EXPECT_EQ(count("t"), 0);
    EXPECT_FALSE(db.inTransaction());
    {
        Transaction tx(db);
        db.exec("INSERT INTO t VALUES (1)");
        tx.commit();
    }
    EXPECT_EQ(count("t"), 1);
}

TEST_F(SqliteTest, TransactionsNest) {
    db.exec("CREATE TABLE t (x INTEGER)");
    {
        Transaction outer(db);
        db.exec("INSERT INTO t VALUES (1)");
        {
            // SQLite does not accept a BEGIN inside a transaction, so an inner level has to undo
            // its own work alone: dropping this one removes row 2 and keeps row 1, and the outer
            // commit then stores 1 and 3.
            Transaction inner(db);
            db.exec("INSERT INTO t VALUES (2)");
        }
        {
            Transaction inner(db);
            db.exec("INSERT INTO t VALUES (3)");
            inner.commit();
        }
        outer.commit();
    }
    auto q = db.prepare("SELECT group_concat(x) FROM t");
    q.step();
    EXPECT_EQ(q.getText(0), "1,3");
}

TEST_F(SqliteTest, RollbackSurvivesAnEngineThatGaveUpTheTransaction) {
    db.exec("CREATE TABLE t (x TEXT)");
    auto pages = db.prepare("PRAGMA page_count");
    pages.step();
    const auto full = pages.getInt(0);
    // A statement stopped on a row keeps its read open; the reset ends it before the limit is set.
    pages.reset();
    // Capping the file at its present size makes the inserts run out of room without filling a
    // disk: 1000 rows of 1000 characters need about a megabyte.
    db.exec("PRAGMA max_page_count = " + std::to_string(full));
    {
        Transaction tx(db);
        auto ins = db.prepare("INSERT INTO t VALUES (?)");
        // On a full database SQLite may roll the transaction back by itself, and a ROLLBACK after
        // that is an error. The error is caught inside the transaction's block, so its destructor
        // runs next and has to cope with either state.
        try {
            for (int i = 0; i < 1000; ++i)
                ins.bind(1, std::string(1000, 'x')).run();
            FAIL() << "no disk-full error";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), SQLITE_FULL);
        }
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(count("t"), 0);
}

TEST_F(SqliteTest, NoCaseCollationFoldsLatinAndCyrillic) {
    db.exec("CREATE TABLE f (name TEXT)");
    // UNOCASE is not one of SQLite's own collations, so a connection must have it registered
    // before it can use this index. The built-in NOCASE folds only ASCII letters.
    db.exec("CREATE INDEX fn ON f (name COLLATE UNOCASE)");
    auto ins = db.prepare("INSERT INTO f VALUES (?)");
    for (const char* name : {"Ёлка_Data.BIN", "бета", "Альфа", "zeta"})
        ins.bind(1, name).run();
    auto find = db.prepare("SELECT name FROM f WHERE name = ? COLLATE UNOCASE");
    for (const char* probe : {"ёЛКА_data.bin", "ЁЛКА_DATA.BIN"}) {
        find.bind(1, probe);
        ASSERT_TRUE(find.step()) << probe;
        EXPECT_EQ(find.getText(0), "Ёлка_Data.BIN");
        // SQLite refuses to bind to a statement in the middle of a run, so each hit is reset
        // before the next probe.
        find.reset();
    }
    find.bind(1, "елка_data.bin"); // Е is not Ё
    EXPECT_FALSE(find.step());
    find.reset();

    auto order = db.prepare("SELECT group_concat(name, '|') FROM (SELECT name FROM f ORDER BY "
                            "name COLLATE UNOCASE)");
    order.step();
    // Ё comes before А, which fits comparing by capital letters: Ё is U+0401 and А is U+0410. By
    // small letters it would come last, since ё is U+0451 and б is U+0431.
    EXPECT_EQ(order.getText(0), "zeta|Ёлка_Data.BIN|Альфа|бета");
}

TEST_F(SqliteTest, TableNamesIgnoreCase) {
    db.exec("CREATE TABLE reestr (x INTEGER)");
    EXPECT_TRUE(db.tableExists("Reestr"));
    EXPECT_FALSE(db.tableExists("data"));
}

TEST_F(SqliteTest, BackupCopiesIntoAFileAndIntoAnOpenDatabase) {
    db.exec("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('a'), ('б')");
    backupFile(dir / "t.db", dir / "copy.db");
    Database copy(dir / "copy.db");
    auto q = copy.prepare("SELECT group_concat(x) FROM t");
    q.step();
    EXPECT_EQ(q.getText(0), "a,б");

    Database target(dir / "target.db");
    target.exec("CREATE TABLE old (y INTEGER)");
    // A backup replaces the whole content of the target and does not merge, so the table "old"
    // must be gone afterwards.
    backup(db, target);
    EXPECT_FALSE(target.tableExists("old"));
    EXPECT_TRUE(target.tableExists("t"));
}

TEST_F(SqliteTest, BackupOfAFileThatIsNoDatabaseFails) {
    std::ofstream(dir / "junk.db") << std::string(4096, 'j');
    try {
        backupFile(dir / "junk.db", dir / "copy.db");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), SQLITE_NOTADB);
    }
}

TEST_F(SqliteTest, QuickCheckReportsDamage) {
    db.exec("CREATE TABLE t (x TEXT); CREATE INDEX tx ON t (x)");
    {
        // One transaction spares a separate commit for each of the 200 rows and puts them in the
        // file before it is damaged.
        Transaction tx(db);
        auto ins = db.prepare("INSERT INTO t VALUES (?)");
        for (int i = 0; i < 200; ++i)
            ins.bind(1, "row " + std::to_string(i)).run();
        tx.commit();
    }
    EXPECT_TRUE(quickCheck(db).empty());

    // Damage the table's root page (page 2) behind SQLite's back.
    {
        std::fstream f(dir / "t.db", std::ios::in | std::ios::out | std::ios::binary);
        // With 4096-byte pages, page 2 starts at offset 4096. The 200 short rows fit in one leaf
        // page, whose header takes 8 bytes, so the write lands on the first four two-byte cell
        // pointers and sets them to 65535, far past the end of the page.
        f.seekp(4096 + 8);
        f.write("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8);
    }
    // A new connection has to read the damaged page from the file, while the fixture's may still
    // hold the good one in its cache.
    Database damaged(dir / "t.db");
    bool reported = false;
    // Damage may come back as a list of findings or as a thrown SQLITE_CORRUPT, depending on how
    // far the check gets; both count as reported.
    try {
        reported = !quickCheck(damaged).empty();
    } catch (const Error& e) {
        reported = e.code() == SQLITE_CORRUPT;
    }
    EXPECT_TRUE(reported);

    std::ofstream(dir / "junk.db") << std::string(4096, 'j');
    // Opening succeeds even on junk, because SQLite reads the header only when it first needs the
    // content; the error is therefore expected from the check.
    Database junk(dir / "junk.db");
    EXPECT_THROW(quickCheck(junk), Error);
}

} // namespace

// A write that finds another connection reading waits as long as it is told to, then fails.
TEST_F(SqliteTest, BusyWaitKeepsAWriteWaitingForAReader) {
    db.exec("CREATE TABLE t (x INTEGER)");
    Database reader(dir / "t.db");
    // BEGIN alone takes no lock in SQLite. The SELECT takes the shared one, and the open
    // transaction keeps it after the statement is gone, until COMMIT.
    auto beginReading = [&] {
        reader.exec("BEGIN");
        auto q = reader.prepare("SELECT count(*) FROM t");
        q.step();
    };
    auto busy = [&](const std::string& sql) {
        try {
            db.exec(sql);
        } catch (const Error& e) {
            return e.code() == SQLITE_BUSY;
        }
        return false;
    };
    beginReading();
    EXPECT_TRUE(busy("INSERT INTO t VALUES (1)")); // no wait: fails at once

    int asked = 0;
    // Called each time the write finds the lock taken; true means try again. The third call ends
    // the read, so the next try succeeds and the counter stays at 3.
    db.setBusyWait([&] {
        if (++asked == 3)
            reader.exec("COMMIT"); // the reader ends while the write waits
        return true;
    });
    db.exec("INSERT INTO t VALUES (2)");
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(count("t WHERE x = 2"), 1);

    beginReading();
    db.setBusyWait([] { return false; });
    EXPECT_TRUE(busy("INSERT INTO t VALUES (3)"));
    reader.exec("COMMIT");

    // A busy timeout holds under a busy wait: the write waits that long whatever the test says,
    beginReading();
    // The wait set above, which always answers false, is still in place; only the timeout can
    // account for the 200 ms measured below.
    db.setBusyTimeout(200);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(busy("INSERT INTO t VALUES (4)"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    // and goes through when the reader ends meanwhile.
    std::thread ending([&] {
        // 50 ms falls well inside the 200 ms timeout, so the write is already waiting when the
        // reader ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reader.exec("COMMIT");
    });
    db.exec("INSERT INTO t VALUES (5)");
    ending.join();
    EXPECT_EQ(count("t WHERE x = 5"), 1);
}

// The file copy is the database byte for byte, read inside a transaction that ends with it.
TEST_F(SqliteTest, CopyDatabaseFileCopiesTheFileWhole) {
    db.exec("CREATE TABLE t (x TEXT)");
    {
        Transaction tx(db);
        auto q = db.prepare("INSERT INTO t VALUES (?)");
        // About 300 KB, so the file spans many pages, and the changing letter makes neighbouring
        // rows differ: a page lost or put in the wrong place would show.
        for (int i = 0; i < 3000; ++i)
            q.bind(1, std::string(100, static_cast<char>('a' + i % 26))).run();
        tx.commit();
    }
    Database source(dir / "t.db", Database::Mode::ReadOnly);
    copyDatabaseFile(source, dir / "copy.db");
    auto bytes = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes(dir / "copy.db"), bytes(dir / "t.db"));
    Database copy(dir / "copy.db");
    EXPECT_TRUE(quickCheck(copy).empty());
    auto q = copy.prepare("SELECT count(*) FROM t");
    q.step();
    EXPECT_EQ(q.getInt(0), 3000);
    EXPECT_FALSE(source.inTransaction()); // the read ends with the copy
}

// The copy is always a file made now: a link planted at its name is left alone with what it
// leads to, in either journal mode, and so is an older file.
TEST_F(SqliteTest, CopyDatabaseFileNeverTakesAnExistingName) {
    auto bytes = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    db.exec("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('a')");
    std::ofstream(dir / "victim") << "kept";
    std::ofstream(dir / "older") << "older";
    for (const char* mode : {"delete", "wal"}) {
        SCOPED_TRACE(mode);
        db.exec(std::string("PRAGMA journal_mode = ") + mode);
        // On the second pass the link from the first is still there. remove() deletes the link and
        // not its target, and finding nothing on the first pass is no error.
        std::filesystem::remove(dir / "copy.db");
        std::filesystem::create_symlink(dir / "victim", dir / "copy.db");
        for (const char* name : {"copy.db", "older"}) {
            try {
                copyDatabaseFile(db, dir / name);
                ADD_FAILURE() << name << " was written";
            } catch (const std::system_error& e) {
                // The refusal comes from creating the file, hence a system error with EEXIST and
                // not the database's Error.
                EXPECT_EQ(e.code().value(), EEXIST) << name;
            }
        }
        EXPECT_EQ(bytes(dir / "victim"), "kept");
        EXPECT_EQ(bytes(dir / "older"), "older");
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "copy.db"));
        EXPECT_FALSE(db.inTransaction());

        // A fresh name for each journal mode shows that copying still works right after the
        // refusals. In WAL mode recent changes may sit in a file beside the database, so the copy
        // must contain the table there too.
        copyDatabaseFile(db, dir / (std::string(mode) + ".db"));
        Database copy(dir / (std::string(mode) + ".db"), Database::Mode::ReadOnly);
        EXPECT_TRUE(copy.tableExists("t"));
    }
}
