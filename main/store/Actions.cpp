#include "main/store/Actions.h"

#include "main/store/O_dm.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "platform/paths.h"

#include <unistd.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace info {

namespace fs = std::filesystem;
using platform::sql::Database;
using platform::sql::Filter;

namespace {

constexpr std::string_view kDefaultPassword = "7354";

std::vector<fs::path> FilesOf(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_regular_file(typeEc))
            files.push_back(it->path());
    }
    return files;
}

// SQLite's own files beside the database: copying one beside a backup would let SQLite "roll
// back" the good copy with a journal that belongs to another file.
constexpr std::array<std::string_view, 3> kJournalSuffixes = {"-journal", "-wal", "-shm"};
// A database copy is made under this name beside its target and then renamed over it.
constexpr std::string_view kPartSuffix = "-copy";

bool IsJournalFile(const std::string& name) {
    for (auto suffix : kJournalSuffixes)
        if (name == std::string(kDatabaseFile) + std::string(suffix))
            return true;
    return name == std::string(kDatabaseFile) + std::string(kPartSuffix);
}

fs::path WithSuffix(const fs::path& file, std::string_view suffix) {
    fs::path out = file;
    out += std::string(suffix);
    return out;
}

void SyncFile(const fs::path& file) {
    const platform::UniqueFd fd = platform::openForReading(file);
    if (!fd.valid() || ::fsync(fd.get()) != 0)
        throw std::system_error(errno, std::generic_category(), "fsync " + file.string());
}

// Writes a new copy of `source` beside `to` and renames it over `to`: the old copy stays whole
// until the new one is complete on disk, and the copy costs what a plain copy of the file does.
// The old copy's journals go first, since they would "roll back" the new one.
void ReplaceWithCopy(Database& source, const fs::path& to) {
    const fs::path part = WithSuffix(to, kPartSuffix);
    std::error_code ec;
    fs::remove(part, ec);
    try {
        platform::sql::copyDatabaseFile(source, part);
        SyncFile(part);
        for (auto suffix : kJournalSuffixes)
            fs::remove(WithSuffix(to, suffix));
        fs::rename(part, to);
    } catch (...) {
        fs::remove(part, ec);
        throw;
    }
    SyncFile(to.parent_path().empty() ? fs::path(".") : to.parent_path());
}

bool IsLiveFile(const Database* live, const fs::path& file) {
    std::error_code ec;
    return live && fs::equivalent(live->file(), file, ec);
}

// The first problem of the quick check, none when the database is sound.
std::optional<CopyFolderResult::Refused> QuickCheckProblem(Database& db) {
    try {
        const auto problems = platform::sql::quickCheck(db);
        if (problems.empty())
            return std::nullopt;
        return CopyFolderResult::Refused{db.file(), problems.front(), true};
    } catch (const platform::sql::Error& e) {
        const auto failure = e.failure();
        return CopyFolderResult::Refused{db.file(), e.what(),
                                         failure == platform::sql::Failure::NotADatabase ||
                                             failure == platform::sql::Failure::Damaged};
    } catch (const std::exception& e) {
        return CopyFolderResult::Refused{db.file(), e.what(), false};
    }
}

// Copies one database file through the online backup, checked and copied in one read
// transaction. Returns false when it was not copied; `refused` is set when the source failed
// the check.
bool CopyDatabase(const fs::path& from, const fs::path& to, Database* live,
                  std::vector<CopyFolderResult::Refused>& refused) {
    try {
        std::optional<Database> ownSource;
        Database* source = live;
        if (!IsLiveFile(live, from)) {
            source = &ownSource.emplace(from, Database::Mode::ReadOnly);
            source->setBusyTimeout(kCopyBusyTimeoutMs);
        }
        platform::sql::Transaction reading(*source); // never committed: it only reads
        if (auto problem = QuickCheckProblem(*source)) {
            problem->file = from;
            refused.push_back(std::move(*problem));
            return false;
        }
        if (IsLiveFile(live, to))
            platform::sql::backup(*source, *live);
        else
            ReplaceWithCopy(*source, to);
        return true;
    } catch (const std::exception&) {
        return false; // like any file that cannot be copied
    }
}

// Replaced rather than emptied in place: a link at the name is never written through.
void CreateEmptyFile(const fs::path& file) {
    platform::ReplacingFile empty;
    if (empty.open(file))
        empty.commit();
}

void DeleteWhere(TDM& dm, std::string_view table, const Filter& filter) {
    auto q = dm.Db().prepare("DELETE FROM " + platform::sql::quoteIdentifier(table) + " WHERE " +
                             filter.sql());
    filter.bind(q);
    q.run();
}

std::vector<std::int64_t> KeysWhere(TDM& dm, std::string_view table, std::string_view key,
                                    const Filter& filter) {
    auto q = dm.Db().prepare("SELECT " + platform::sql::quoteIdentifier(key) + " FROM " +
                             platform::sql::quoteIdentifier(table) + filter.whereClause());
    filter.bind(q);
    std::vector<std::int64_t> keys;
    while (q.step())
        keys.push_back(q.getInt(0));
    return keys;
}

// Deletes the rows of `table` that match `filter` one key at a time, each after the rows that
// hang on it (`dependants` gets a filter on that key), all in one transaction.
void DeleteEach(TDM& dm, std::string_view table, std::string_view key, const Filter& filter,
                const std::function<void(const Filter&)>& dependants) {
    platform::sql::Transaction tx(dm.Db());
    for (std::int64_t id : KeysWhere(dm, table, key, filter)) {
        const Filter one = Filter().eq(std::string(key), id);
        dependants(one);
        DeleteWhere(dm, table, one);
    }
    tx.commit();
}

} // namespace

BackgroundCopy::BackgroundCopy(fs::path source, fs::path target, Done done)
    : running_(std::make_shared<std::atomic<bool>>(true)) {
    thread_ = std::thread([running = running_, source = std::move(source),
                           target = std::move(target), done = std::move(done)] {
        try {
            const CopyFolderResult result = CopyFolderFiles(source, target, nullptr);
            if (done)
                done(result);
        } catch (...) {
            // Like a copy at start that fails: nothing stops the program.
        }
        running->store(false);
    });
}

BackgroundCopy::~BackgroundCopy() {
    Wait();
}

void BackgroundCopy::Wait() {
    if (thread_.joinable())
        thread_.join();
}

std::function<bool()> BackgroundCopy::RunningTest() const {
    return [running = running_] { return running->load(); };
}

CopyFolderResult CopyFolderFiles(const fs::path& source, const fs::path& target, Database* live,
                                 const std::function<void()>& afterFile) {
    CopyFolderResult result;
    for (const fs::path& file : FilesOf(source)) {
        const std::string name = file.filename().string();
        if (IsJournalFile(name))
            continue;
        const fs::path to = target / name;
        bool copied = false;
        if (name == kDatabaseFile) {
            copied = CopyDatabase(file, to, live, result.refused);
        } else {
            copied = platform::copyFile(file, to);
        }
        result.copied += copied ? 1 : 0;
        if (afterFile)
            afterFile();
    }
    CreateEmptyFile(target / kCopyMarkFile);
    return result;
}

bool HasNewFiles(const fs::path& folder) {
    return !FilesOf(folder).empty();
}

void DeleteFormTableEd_blok(TDM& dm, const Filter& condition) {
    // An empty condition would remove every record; the statement it stands for is invalid.
    if (condition.empty())
        throw std::invalid_argument("delete from ed_blok: no condition");
    dm.DeleteEd(condition);
}

// The records of all the wells go by one statement: a pass over the records per well would
// visit the same pages once for each well.
void DeleteFormTableDskvag(TDM& dm, const Filter& filter) {
    platform::sql::Transaction tx(dm.Db());
    dm.DeleteEdOfWells(filter);
    DeleteWhere(dm, "dskvag", filter);
    tx.commit();
}

void DeleteFormTableDkust(TDM& dm, const Filter& filter) {
    DeleteEach(dm, "dkust", "Id_kust", filter,
               [&](const Filter& pad) { DeleteFormTableDskvag(dm, pad); });
}

std::string DeveloperPassword(const fs::path& programPath) {
    const fs::path ini =
        platform::resolveNoCase(fs::path(platform::programDir(programPath)), "info.ini");
    const auto value = platform::IniFile::load(ini).value("access", "password");
    return value && !value->empty() ? *value : std::string(kDefaultPassword);
}

} // namespace info
