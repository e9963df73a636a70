/*
 * Wraps SQLite connections, prepared statements, savepoints and whole-database copies in owning
 * objects that report failures as Error exceptions. A Database opens the file, sets up the
 * connection and hands out Statements, which are bound, stepped and then read column by column;
 * parameters count from 1, columns from 0. A Transaction undoes its work on destruction unless
 * commit() came first. The copy functions at the end build on all of these, and the file copy
 * relies on an open Transaction to hold its read lock.
 */
#include "platform/sqlite.h"

#include "platform/codec.h"
#include "platform/file.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <span>
#include <system_error>
#include <vector>

namespace platform::sql {
namespace {

// Both texts are upper-cased and then compared byte by byte. SQLite does not promise
// zero-terminated text here, hence the lengths. Indexes built with this collation are stored in
// its order, so a change in the folding calls for a REINDEX.
int compareNoCase(void*, int lenA, const void* a, int lenB, const void* b) {
    const std::string ua = upperUtf8({static_cast<const char*>(a), static_cast<size_t>(lenA)});
    const std::string ub = upperUtf8({static_cast<const char*>(b), static_cast<size_t>(lenB)});
    const int c = ua.compare(ub);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

[[noreturn]] void fail(sqlite3* db, int rc, std::string sql = {}) {
    // The low byte of an extended code is the primary code. With rc 19 and an extended code of
    // 2067 the low bytes agree (2067 = 8 * 256 + 19), so the more exact 2067 and the connection's
    // own message are used.
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    // The connection may hold the message of an older error when rc came from elsewhere.
    const bool same = db && (extended & 0xFF) == (rc & 0xFF);
    throw Error(same ? extended : rc, same ? sqlite3_errmsg(db) : sqlite3_errstr(rc),
                std::move(sql));
}

// A connection belongs to one thread at a time, so SQLite's own per-call locking only costs
// (a lock and an unlock around every column read).
int openFlags(Database::Mode mode) {
    switch (mode) {
    case Database::Mode::ReadOnly:
        return SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    case Database::Mode::ReadWrite:
        return SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    case Database::Mode::NewFile:
        // No create flag: copyDatabaseFile makes the empty file beforehand, and an open that finds
        // it gone fails instead of making another.
        return SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
    case Database::Mode::ReadWriteCreate:
        break;
    }
    return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
}

// SQLite opens and creates its files through links (a dangling one makes it create what the link
// names); its NOFOLLOW flag refuses a link anywhere in the path, the program's own folder
// included. So a writing connection refuses a link at the database's name and at the names of
// its journal files only.
void refuseLinks(const std::filesystem::path& file, Database::Mode mode) {
    if (mode == Database::Mode::ReadOnly)
        return;
    // The empty suffix stands for the database file itself.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        std::filesystem::path name = file;
        name += suffix;
        // Journal files are often absent; with an error code a missing name does not throw and
        // simply counts as no link.
        std::error_code ec;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(name, ec)))
            throw Error(SQLITE_CANTOPEN_SYMLINK, "the name is a symbolic link: " + name.string());
    }
}

} // namespace

Error::Error(int extendedCode, const std::string& message, std::string sql)
    : std::runtime_error(message), extended_(extendedCode), sql_(std::move(sql)) {}

// A duplicate primary key has an extended code of its own, SQLITE_CONSTRAINT_PRIMARYKEY, and gives
// false here.
bool Error::isUniqueViolation() const {
    return extended_ == SQLITE_CONSTRAINT_UNIQUE;
}

Failure Error::failure() const {
    // Tested on the full code before the switch, because the primary code of
    // SQLITE_CANTOPEN_SYMLINK is plain SQLITE_CANTOPEN.
    if (extended_ == SQLITE_CANTOPEN_SYMLINK)
        return Failure::Link;
    switch (code()) {
    case SQLITE_NOTADB:
        return Failure::NotADatabase;
    case SQLITE_CORRUPT:
        return Failure::Damaged;
    case SQLITE_READONLY:
        return Failure::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Failure::Busy;
    case SQLITE_FULL:
        return Failure::Full;
    case SQLITE_CANTOPEN:
        return Failure::CannotOpen;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return Failure::NoAccess;
    case SQLITE_IOERR:
        return Failure::Io;
    default:
        return Failure::Other;
    }
}

// ---- Statement

void Statement::Finalizer::operator()(sqlite3_stmt* stmt) const noexcept {
    sqlite3_finalize(stmt);
}

// The connection is taken from the statement itself, so no Database is needed to report the error.
void Statement::check(int rc) const {
    if (rc != SQLITE_OK)
        fail(sqlite3_db_handle(stmt_.get()), rc, sql());
}

Statement& Statement::bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(stmt_.get(), index, value));
    return *this;
}

Statement& Statement::bind(int index, double value) {
    check(sqlite3_bind_double(stmt_.get(), index, value));
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's buffer may be
    // gone before step().
    check(sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind(int index, std::nullptr_t) {
    check(sqlite3_bind_null(stmt_.get(), index));
    return *this;
}

Statement& Statement::bind(int index, const DateTime& value) {
    // An invalid date is stored as NULL, which getDateTime gives back as no value.
    if (!value.valid())
        return bind(index, nullptr);
    return bind(index, std::string_view(value.text()));
}

Statement& Statement::bind(int index, const std::optional<DateTime>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
}

Statement& Statement::bind(int index, const Value& value) {
    std::visit(
        [&](const auto& v) {
            // Text is turned into a view by hand: a std::string converts equally well to
            // string_view and to Value, so a plain call would be ambiguous.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
                bind(index, nullptr);
            else if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                bind(index, std::string_view(v));
            else
                bind(index, v);
        },
        value);
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The code and message are copied out of the connection before the reset. The reset ends the
    // failed execution, so the statement can be bound and stepped again after the exception is
    // caught.
    sqlite3* db = sqlite3_db_handle(stmt_.get());
    const int extended = sqlite3_extended_errcode(db);
    Error error(extended, sqlite3_errmsg(db), sql());
    sqlite3_reset(stmt_.get());
    throw error;
}

void Statement::run() {
    while (step()) {
    }
    reset();
}

// Bound values survive a reset: on the next run a parameter that is not bound anew keeps its old
// value.
void Statement::reset() noexcept {
    sqlite3_reset(stmt_.get());
}

int Statement::columnCount() const {
    return sqlite3_column_count(stmt_.get());
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL;
}

// NULL reads as 0, here and in getDouble, and text is converted as far as it is a number: "12ab"
// gives 12. Use getOptInt where NULL must be told from 0.
std::int64_t Statement::getInt(int column) const {
    return sqlite3_column_int64(stmt_.get(), column);
}

double Statement::getDouble(int column) const {
    return sqlite3_column_double(stmt_.get(), column);
}

std::string Statement::getText(int column) const {
    // The text is fetched before its length, because fetching may convert the value (a number, for
    // example) and the length must be that of the converted text. NULL gives an empty string.
    const auto* text = sqlite3_column_text(stmt_.get(), column);
    if (!text)
        return {};
    return {reinterpret_cast<const char*>(text),
            static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), column))};
}

std::optional<std::int64_t> Statement::getOptInt(int column) const {
    if (isNull(column))
        return std::nullopt;
    return getInt(column);
}

std::optional<DateTime> Statement::getDateTime(int column) const {
    if (isNull(column))
        return std::nullopt;
    return DateTime::fromText(getText(column));
}

Value Statement::get(int column) const {
    // Goes by the type of the value in this row, not the declared type of the column. The type
    // must be asked before the value is read, since a conversion leaves it undefined. A blob falls
    // under default and comes back as its bytes in a string.
    switch (sqlite3_column_type(stmt_.get(), column)) {
    case SQLITE_INTEGER:
        return getInt(column);
    case SQLITE_FLOAT:
        return getDouble(column);
    case SQLITE_NULL:
        return std::monostate{};
    default:
        return getText(column);
    }
}

std::string Statement::sql() const {
    const char* text = sqlite3_sql(stmt_.get());
    return text ? text : "";
}

// ---- Database

void Database::Closer::operator()(sqlite3* db) const noexcept {
    sqlite3_close_v2(db); // waits for statements that outlive the connection object
}

Database::Database(const std::filesystem::path& file, Mode mode) : file_(file) {
    refuseLinks(file, mode);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, openFlags(mode), nullptr);
    // SQLite can hand back a connection even when the open fails. It is owned at once, so the
    // throw below still closes it.
    db_.reset(raw);
    if (rc != SQLITE_OK) {
        const std::string what = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        throw Error(rc, what + ": " + file.string());
    }
    // From here on calls return extended codes, which isUniqueViolation and the link test in
    // failure() compare with.
    sqlite3_extended_result_codes(raw, 1);
    // A misspelt "field" must be an error, not a string literal.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    const std::string collation(kNoCaseCollation);
    // Collations belong to the connection, not to the file, so each new connection registers it
    // before any SQL can name it.
    const int crc = sqlite3_create_collation_v2(raw, collation.c_str(), SQLITE_UTF8, nullptr,
                                                compareNoCase, nullptr);
    if (crc != SQLITE_OK)
        fail(raw, crc);
}

// The text may hold several statements separated by semicolons. When one fails, those before it
// have already run and stay in effect unless a surrounding transaction is rolled back.
void Database::exec(std::string_view sql) {
    // sqlite3_exec needs a terminating zero, which a view does not promise.
    const std::string text(sql);
    char* message = nullptr;
    const int rc = sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const int extended = sqlite3_extended_errcode(db_.get());
        // Copied first, because the message must be freed through SQLite before the throw leaves
        // the function.
        const std::string what = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw Error((extended & 0xFF) == (rc & 0xFF) ? extended : rc, what, text);
    }
}

Statement Database::prepare(std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    const int rc =
        sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    Statement statement(raw);
    if (rc != SQLITE_OK)
        fail(db_.get(), rc, std::string(sql));
    // Text made only of blanks or comments compiles without an error but yields no statement,
    // hence a test of its own.
    if (!raw)
        throw Error(SQLITE_MISUSE, "empty statement", std::string(sql));
    return statement;
}

std::int64_t Database::lastInsertId() const {
    return sqlite3_last_insert_rowid(db_.get());
}

// Statements other than INSERT, UPDATE and DELETE leave the count alone, so after a SELECT it
// still tells of the change before it.
int Database::changes() const {
    return sqlite3_changes(db_.get());
}

// Autocommit is off inside a savepoint as well as after BEGIN, so an open Transaction counts.
bool Database::inTransaction() const {
    return sqlite3_get_autocommit(db_.get()) == 0;
}

// Views and temporary tables do not count.
bool Database::tableExists(std::string_view name) {
    auto q =
        prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
    q.bind(1, name);
    return q.step();
}

bool Database::columnExists(std::string_view table, std::string_view column) {
    auto q = prepare("SELECT 1 FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE");
    q.bind(1, table).bind(2, column);
    return q.step();
}

void Database::installBusyWait(std::function<bool()> keepWaiting, int timeoutMs) {
    // SQLite keeps the bare address of this record, so it lives on the heap, and the old one is
    // dropped only after the new handler is in place.
    auto wait = std::make_unique<BusyWait>(
        BusyWait{std::move(keepWaiting), std::chrono::milliseconds(timeoutMs), {}});
    sqlite3_busy_handler(
        db_.get(),
        [](void* data, int count) -> int {
            auto& w = *static_cast<BusyWait*>(data);
            const auto now = std::chrono::steady_clock::now();
            // SQLite counts the calls made for one and the same lock; 0 marks a new wait and
            // starts the clock afresh.
            if (count == 0)
                w.since = now;
            // The callback is asked only once the time-out has passed, then before each further
            // try. With 100 ms and no callback, the first call at or after 100 ms returns 0, and
            // SQLite gives up with a busy error.
            if (now - w.since >= w.timeout && !(w.keepWaiting && w.keepWaiting()))
                return 0;
            sqlite3_sleep(5);
            return 1;
        },
        wait.get());
    busyWait_ = std::move(wait); // the old one, if any, is no longer referenced
}

// Time-out and callback share one record, so each setter carries the other's current value over
// into the new one.
void Database::setBusyTimeout(int ms) {
    installBusyWait(busyWait_ ? busyWait_->keepWaiting : nullptr, ms);
}

void Database::setBusyWait(std::function<bool()> keepWaiting) {
    installBusyWait(std::move(keepWaiting),
                    busyWait_ ? static_cast<int>(busyWait_->timeout.count()) : 0);
}

// ---- Transaction

Transaction::Transaction(Database& db) : db_(&db) {
    // A savepoint, unlike BEGIN, can be nested. All levels share one name and SQLite acts on the
    // innermost, so transactions on a connection must end in the reverse order of their start.
    db_->exec("SAVEPOINT sl_tx");
}

// ROLLBACK TO undoes the work but leaves the savepoint standing; the RELEASE after it takes it off
// the stack.
Transaction::~Transaction() {
    if (!open_)
        return;
    // SQLite may have rolled the whole transaction back already (disk full, I/O error);
    // then there is no savepoint left and the statements fail harmlessly.
    sqlite3_exec(db_->handle(), "ROLLBACK TO sl_tx; RELEASE sl_tx", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    db_->exec("RELEASE sl_tx");
    // Reached only when the release succeeded. If it throws, open_ stays true and the destructor
    // rolls back. Releasing a nested savepoint only hands its changes to the outer one.
    open_ = false;
}

// ---- Backup and checks

void backup(Database& from, Database& to) {
    sqlite3_backup* job = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    // sqlite3_backup_init leaves its error on the target connection, not on the source.
    if (!job)
        fail(to.handle(), sqlite3_errcode(to.handle()));
    sqlite3_backup_step(job, -1);
    // The outcome of the whole job is read from the target connection after finishing.
    const int rc = sqlite3_backup_finish(job);
    if (rc != SQLITE_OK)
        fail(to.handle(), rc);
}

void backupFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    Database source(from, Database::Mode::ReadOnly);
    Database target(to);
    backup(source, target);
}

namespace {

// The copy's file, created now: never an older file, nor one that a link there leads to.
UniqueFd createCopyFile(const std::filesystem::path& to) {
    UniqueFd fd = openForWriting(to, WriteMode::New);
    if (!fd.valid())
        throw std::system_error(errno, std::generic_category(), "create " + to.string());
    return fd;
}

} // namespace

// In WAL mode committed pages may still sit in the -wal file, so the main file alone is not the
// whole database and the copy goes through the backup interface. In the other modes the bytes of
// the main file are copied directly under a read lock.
void copyDatabaseFile(Database& from, const std::filesystem::path& to) {
    {
        auto mode = from.prepare("PRAGMA journal_mode");
        if (mode.step() && platform::equalsNoCase(mode.getText(0), "wal")) {
            mode.reset();
            // The descriptor is closed at once: only the empty file is wanted, which SQLite opens
            // as an empty database.
            createCopyFile(to);
            Database target(to, Database::Mode::NewFile);
            backup(from, target);
            return;
        }
    }
    // The open savepoint keeps the read lock after the SELECT below is finalized. Without it
    // another connection could commit between two chunks and the copy would mix old and new pages.
    Transaction reading(from);                                 // never committed: it only reads
    from.prepare("SELECT count(*) FROM sqlite_master").step(); // takes the read lock
    // The file is read through SQLite's own handle. Closing a second descriptor of the same file
    // would drop this process's POSIX locks on it, the read lock included.
    sqlite3_file* file = nullptr;
    const int rc = sqlite3_file_control(from.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file);
    // SQLite can return a file object that is not open; its pMethods is null and must not be
    // called through.
    if (rc != SQLITE_OK || file == nullptr || file->pMethods == nullptr)
        throw Error(rc == SQLITE_OK ? SQLITE_ERROR : rc, "no file behind the database");
    sqlite3_int64 size = 0;
    if (const int sizeRc = file->pMethods->xFileSize(file, &size); sizeRc != SQLITE_OK)
        fail(from.handle(), sizeRc);
    const UniqueFd target = createCopyFile(to);
    std::vector<std::uint8_t> chunk(1 << 20);
    for (sqlite3_int64 offset = 0; offset < size;) {
        // The last chunk is cut to what remains, because SQLite reports a read past the end as an
        // error. A file of 2500000 bytes is read as 1048576, 1048576 and 402848.
        const int n = static_cast<int>(
            std::min<sqlite3_int64>(static_cast<sqlite3_int64>(chunk.size()), size - offset));
        if (const int readRc = file->pMethods->xRead(file, chunk.data(), n, offset);
            readRc != SQLITE_OK)
            throw Error(readRc, "read " + from.file().string());
        if (!writeAll(target.get(), std::span(chunk).first(static_cast<std::size_t>(n))))
            throw std::system_error(errno, std::generic_category(), "write " + to.string());
        offset += n;
    }
}

// A sound database answers with the single row "ok", which is left out, so an empty result means
// that no problem was found. The quick form does not compare index contents with their tables.
std::vector<std::string> quickCheck(Database& db) {
    auto q = db.prepare("PRAGMA quick_check");
    std::vector<std::string> problems;
    while (q.step()) {
        std::string line = q.getText(0);
        if (line != "ok")
            problems.push_back(std::move(line));
    }
    return problems;
}

} // namespace platform::sql
