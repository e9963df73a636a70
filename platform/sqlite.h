#pragma once
// Thin RAII layer over the SQLite C API. Every failure is thrown as sql::Error with SQLite's
// result code, so callers can tell a unique-index rejection from everything else.
#include "platform/datetime.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::sql {

// Collation registered on every connection: compares texts with Latin and Cyrillic letters
// taken without case ("COLLATE UNOCASE"). No schema names it any more (other SQLite tools do
// not have it); it lets the program read and convert databases whose schema still does.
inline constexpr std::string_view kNoCaseCollation = "UNOCASE";

// What went wrong, as far as the operator is concerned.
enum class Failure {
    NotADatabase, // the file is no SQLite database (or its header is damaged)
    Damaged,      // a database whose content is damaged
    ReadOnly,     // the file or its folder cannot be written
    Busy,         // another connection holds a lock
    Full,         // the disk is full
    CannotOpen,   // the file cannot be opened or created
    Link,         // a symbolic link at the file's name (or a journal's), never opened through
    NoAccess,     // refused by the system
    Io,           // the system reported a read or write error
    Other,
};

class Error : public std::runtime_error {
public:
    Error(int extendedCode, const std::string& message, std::string sql = {});
    int code() const { return extended_ & 0xFF; } // primary result code
    int extendedCode() const { return extended_; }
    const std::string& sql() const { return sql_; } // statement text, when one was involved
    bool isUniqueViolation() const;                 // a UNIQUE index refused the row
    Failure failure() const;

private:
    int extended_;
    std::string sql_;
};

// A bindable or readable value. Null is std::monostate (write Value{}, never nullptr, which
// would pick the text alternative); a DateTime travels as its text form.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, DateTime>;

class Statement {
public:
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;

    // Parameters count from 1. Binding an invalid DateTime stores NULL (an empty date-time).
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, std::int64_t{value}); }
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::string& text) {
        return bind(index, std::string_view(text));
    }
    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, const DateTime& value);
    Statement& bind(int index, const std::optional<DateTime>& value);
    Statement& bind(int index, const Value& value);

    // One step: true when a row is ready, false when the statement is done. On an error the
    // statement is reset (its locks released) and Error is thrown.
    bool step();
    // Steps to the end, then resets: for writes.
    void run();
    // Back to the start, bindings kept. Never fails.
    void reset() noexcept;

    int columnCount() const;
    bool isNull(int column) const; // columns count from 0
    std::int64_t getInt(int column) const;
    double getDouble(int column) const;
    std::string getText(int column) const; // NULL reads as ""
    std::optional<std::int64_t> getOptInt(int column) const;
    // NULL, or a text that is not a date-time, reads as nullopt.
    std::optional<DateTime> getDateTime(int column) const;
    Value get(int column) const;

    std::string sql() const;

private:
    friend class Database;
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    void check(int rc) const;
    struct Finalizer {
        void operator()(sqlite3_stmt* stmt) const noexcept;
    };
    std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

class Database {
public:
    // NewFile: a file the caller has just created, opened read-write and never through a
    // symbolic link. The writing modes refuse a link at the file's name or at its journal
    // files' names (Failure::Link).
    enum class Mode { ReadWriteCreate, ReadWrite, ReadOnly, NewFile };

    explicit Database(const std::filesystem::path& file, Mode mode = Mode::ReadWriteCreate);
    Database(Database&&) noexcept = default;
    Database& operator=(Database&&) noexcept = default;

    // One or more statements without parameters (schema work).
    void exec(std::string_view sql);
    Statement prepare(std::string_view sql);

    std::int64_t lastInsertId() const;
    int changes() const;
    bool inTransaction() const;
    // Table names compare without regard to case.
    bool tableExists(std::string_view name);
    // Table and column names compare without regard to case; false when the table is missing.
    bool columnExists(std::string_view table, std::string_view column);

    const std::filesystem::path& file() const { return file_; }
    sqlite3* handle() const { return db_.get(); }

    // When another connection holds a lock this one needs: wait up to `ms` milliseconds.
    void setBusyTimeout(int ms);
    // When another connection holds a lock this one needs: wait as long as `keepWaiting`
    // says so, and at least the busy timeout, then fail as without it.
    void setBusyWait(std::function<bool()> keepWaiting);

private:
    struct Closer {
        void operator()(sqlite3* db) const noexcept;
    };
    // What a busy connection waits for: a test that may keep it waiting, and a least time.
    struct BusyWait {
        std::function<bool()> keepWaiting;
        std::chrono::milliseconds timeout{0};
        std::chrono::steady_clock::time_point since;
    };
    void installBusyWait(std::function<bool()> keepWaiting, int timeoutMs);
    // Declared before the connection, so that it outlives it.
    std::unique_ptr<BusyWait> busyWait_;
    std::unique_ptr<sqlite3, Closer> db_;
    std::filesystem::path file_;
};

// A savepoint: commits only when asked, rolls back in its destructor otherwise. Nests.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Database* db_;
    bool open_ = true;
};

// Copies a whole database through SQLite's online backup; the target's content is replaced.
void backup(Database& from, Database& to);
void backupFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Writes the database file of `from` byte for byte into the new file `to`, read through the
// connection's own file handle inside a read transaction, so that no write can land meanwhile
// and no lock of the process is disturbed: as fast as a plain copy. In write-ahead-log mode,
// where the file alone is not the database, it takes the online backup instead. `to` is created
// exclusively: an existing name, a symbolic link included, throws std::system_error (EEXIST).
// `to` is not synced to disk.
void copyDatabaseFile(Database& from, const std::filesystem::path& to);

// SQLite's quick integrity check: the problems it reports, empty when the file is sound.
// A file that is no database at all throws Error.
std::vector<std::string> quickCheck(Database& db);

} // namespace platform::sql
