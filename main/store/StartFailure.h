#pragma once
// What Info tells the operator when its database cannot be used (not opened or created at start,
// given up while locked, found damaged later), and the way back from a damaged database: the
// backup copy that every start leaves in Arcdata.
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace info {

struct StartFailure {
    // Names the file or folder and the reason, in Russian; the system's own words, when there
    // are any, follow in brackets.
    std::string text;
    // The database file is no database or a damaged one: the backup copy can replace it.
    bool damaged = false;
};

// The failure of the data module's start on the Data folder `dataDir`.
StartFailure DescribeStartFailure(const std::exception_ptr& error,
                                  const std::filesystem::path& dataDir);

// An error met while Info works with the database of `dataDir` (a read, a write, an import).
// An error that is not the database's keeps its own message.
StartFailure DescribeDatabaseError(const std::exception& error,
                                   const std::filesystem::path& dataDir);
// The database of `dataDir` failed SQLite's quick check with `problem`.
StartFailure DescribeFailedCheck(const std::string& problem, const std::filesystem::path& dataDir);

// True for a database error that says the file is damaged or no database at all.
bool IsDatabaseDamage(const std::exception& error);

// The backup copy of the database in `arcdataDir` when it is there and passes SQLite's quick
// check; none otherwise.
std::optional<std::filesystem::path> UsableBackup(const std::filesystem::path& arcdataDir);

// "Восстановить информацию" for a database that cannot be opened: the damaged file (and its
// journal files) is kept beside it under a free name "info.db.damaged", "info.db.damaged2", ...
// and the files of `arcdataDir` are copied into `dataDir`. Returns the name the damaged file
// got; throws when it could not be put aside (then nothing was copied). The database must be
// closed meanwhile.
std::filesystem::path RestoreFromBackup(const std::filesystem::path& dataDir,
                                        const std::filesystem::path& arcdataDir);

} // namespace info
