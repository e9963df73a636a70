/*
 * Words database and file-system errors for the operator and decides whether the backup may
 * replace the database file. The Describe functions build their texts from a reason and the
 * error's own message; the `damaged` flag they return follows IsDatabaseDamage, or is set outright
 * for a failed quick check. UsableBackup tests the backup without changing anything in the Data
 * folder. RestoreFromBackup then moves the damaged file and its journals away before it copies, an
 * order that keeps the damaged data.
 */
#include "main/store/StartFailure.h"

#include "platform/error_message.h"

#include "main/store/Actions.h"
#include "main/store/O_dm.h"
#include "platform/sqlite.h"

#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace info {

namespace fs = std::filesystem;
using platform::sql::Failure;

namespace {

// The switch has no default label, so a compiler can warn when Failure gains a value. Other, like
// a value outside the list, ends at the general text below.
std::string SqlReason(Failure failure) {
    switch (failure) {
    case Failure::NotADatabase:
        return "файл не является базой данных или повреждён";
    case Failure::Damaged:
        return "база данных повреждена";
    case Failure::ReadOnly:
        return "файл базы данных или его папка недоступны для записи";
    case Failure::Busy:
        return "база данных занята другой программой";
    case Failure::Full:
        return "на диске нет места";
    case Failure::CannotOpen:
        return "файл не удаётся открыть или создать";
    case Failure::Link:
        return "на месте файла базы данных или её журнала символьная ссылка, через неё база "
               "данных не открывается";
    case Failure::NoAccess:
        return "нет прав доступа";
    case Failure::Io:
        return "ошибка чтения или записи на диске";
    case Failure::Other:
        break;
    }
    return "ошибка базы данных";
}

std::string SystemReason(const std::error_code& code) {
    switch (code.value()) {
    case EEXIST:
    case ENOTDIR:
        return "на этом месте файл, а не папка";
    case ENOENT:
        return "папка программы не найдена";
    default:
        // Codes without a wording of their own go to writeFailureReason; when that gives none, the
        // general text stands in.
        return platform::writeFailureReason(code.value()).value_or("системная ошибка");
    }
}

// Puts the detail in brackets after the reason and ends with a point: "нет прав доступа" with
// "denied" gives "нет прав доступа (denied)." An empty detail drops the brackets, and an empty
// reason makes the detail the whole text.
std::string WithDetail(std::string reason, std::string_view detail) {
    if (reason.empty())
        return std::string(detail) + ".";
    if (!detail.empty())
        reason += " (" + std::string(detail) + ")";
    return reason + ".";
}

std::string DatabaseErrorText(const fs::path& dataDir, std::string reason,
                              std::string_view detail) {
    return "Ошибка базы данных " + (dataDir / kDatabaseFile).string() + ": " +
           WithDetail(std::move(reason), detail);
}

} // namespace

// Rethrows the error to choose the text by its type. `error` must not be null, which
// std::rethrow_exception does not allow. The handlers run from special to general: std::exception
// placed first would also catch the two types above it.
StartFailure DescribeStartFailure(const std::exception_ptr& error, const fs::path& dataDir) {
    const fs::path database = dataDir / kDatabaseFile;
    try {
        std::rethrow_exception(error);
    } catch (const fs::filesystem_error& e) {
        // A filesystem_error may carry no path; the Data folder is named then.
        const std::string folder = e.path1().empty() ? dataDir.string() : e.path1().string();
        return {"Не удалось создать базу данных в папке " + folder + ": " +
                    WithDetail(SystemReason(e.code()), e.code().message()),
                false};
    } catch (const platform::sql::Error& e) {
        // A file that is not there could not be made.
        std::error_code ec;
        // symlink_status looks at the link itself, so a link to a missing target counts as present
        // and the text says "open", not "create". With `ec` given, a failed look does not throw
        // out of this handler.
        const char* action = fs::exists(fs::symlink_status(database, ec))
                                 ? "Не удалось открыть базу данных "
                                 : "Не удалось создать базу данных ";
        return {action + database.string() + ": " + WithDetail(SqlReason(e.failure()), e.what()),
                IsDatabaseDamage(e)};
    } catch (const std::exception& e) {
        return {"Не удалось открыть базу данных " + database.string() + ": " +
                    WithDetail("", e.what()),
                false};
    } catch (...) {
        return {"Не удалось открыть базу данных " + database.string() + ".", false};
    }
}

StartFailure DescribeDatabaseError(const std::exception& error, const fs::path& dataDir) {
    // The pointer form of dynamic_cast gives null for another type of error, which then keeps its
    // own message.
    const auto* sqlError = dynamic_cast<const platform::sql::Error*>(&error);
    if (!sqlError)
        return {error.what(), false};
    return {DatabaseErrorText(dataDir, SqlReason(sqlError->failure()), sqlError->what()),
            IsDatabaseDamage(error)};
}

StartFailure DescribeFailedCheck(const std::string& problem, const fs::path& dataDir) {
    // A failed check brings a problem text but no exception, so the kind of failure is supplied
    // here.
    return {DatabaseErrorText(dataDir, SqlReason(Failure::Damaged), problem), true};
}

// Only these two kinds speak against the file's content. A busy database, a full disk or missing
// rights would not be cured by another copy, so they give false.
bool IsDatabaseDamage(const std::exception& error) {
    const auto* sqlError = dynamic_cast<const platform::sql::Error*>(&error);
    return sqlError && (sqlError->failure() == Failure::NotADatabase ||
                        sqlError->failure() == Failure::Damaged);
}

std::optional<fs::path> UsableBackup(const fs::path& arcdataDir) {
    const fs::path copy = arcdataDir / kDatabaseFile;
    std::error_code ec;
    // With `ec`, a missing or unreadable folder gives false instead of an exception.
    if (!fs::is_regular_file(copy, ec))
        return std::nullopt;
    try {
        platform::sql::Database db(copy, platform::sql::Database::Mode::ReadOnly);
        // An empty result means the check found no problem. An exception while opening or checking
        // also just makes the copy unusable.
        if (!platform::sql::quickCheck(db).empty())
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return copy;
}

fs::path RestoreFromBackup(const fs::path& dataDir, const fs::path& arcdataDir) {
    const fs::path database = dataDir / kDatabaseFile;
    fs::path aside;
    // Tries "info.db.damaged", then "info.db.damaged2" and so on. A name whose "-journal" file
    // exists is passed over too, so a journal kept from an earlier restore is not overwritten.
    for (int n = 1;; ++n) {
        aside = database.string() + ".damaged" + (n == 1 ? "" : std::to_string(n));
        if (!fs::exists(aside) && !fs::exists(aside.string() + "-journal"))
            break;
    }
    std::error_code ec;
    if (fs::exists(database, ec))
        fs::rename(database, aside); // throws: nothing is copied over a file not put aside
    // A journal belongs to the damaged file: left beside the new copy, SQLite would apply it.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        // The suffix is kept behind the new name, as in "info.db.damaged2-journal", because SQLite
        // finds a journal by the name of its database.
        const fs::path journal = database.string() + suffix;
        if (fs::exists(journal, ec))
            fs::rename(journal, aside.string() + suffix);
    }
    // Comes after all the renames: by now the damaged file has its new name and the copying cannot
    // overwrite it.
    CopyFolderFiles(arcdataDir, dataDir, nullptr);
    return aside;
}

} // namespace info
