#pragma once
// One run of Info: the station description `Cfg`, the data module `DM` and the access level
// `AccessLevel`. They keep the names (and the program-wide reach) that every part of Info reads
// them by; the session is what creates, rebuilds, switches and releases them, and the object
// the windows hold to reach them. One session per process.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

namespace info {

class TCfg;
class TDM;

struct DatabaseFolders {
    std::filesystem::path data, arcdata;
};

class Session {
public:
    // `programPath`: the program file; the description and the folders lie beside it.
    explicit Session(std::string programPath);
    // End() unless it ran.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::string& ProgramPath() const { return programPath_; }
    // Info's help file "info.chm" beside the program, as an absolute path.
    std::filesystem::path HelpFile() const;

    // Start-up: the data module, which builds the description and opens or creates the
    // database. An error stops it where it happened and is said on stderr (Info then runs on
    // without a database, but not without a word); it is returned for the error listeners,
    // null when the start succeeded.
    std::exception_ptr Start();
    // Shutdown: the description goes, then the data module saves a pending change of the
    // organisation record and closes; a failure to save is said on stderr.
    void End();

    // The database once more, when it is not open (the start gave it up): the data module is
    // started again, and the description rebuilt when the Data folder was only made now. A
    // failure is returned (and said on stderr) as by Start; null when the database is open.
    std::exception_ptr OpenDatabase();
    bool DatabaseOpen() const;
    // The Data folder and the backup folder Arcdata beside the program (as the description
    // names them; found there without one).
    DatabaseFolders Folders();
    // "Восстановить информацию" for a damaged database: it is closed, put aside and replaced by
    // the backup copy (RestoreFromBackup); OpenDatabase opens the copy. Returns the name the
    // damaged file got; throws when it could not be put aside.
    std::filesystem::path RestoreDatabase();

    // The description; throws when there is none.
    TCfg& Description();
    // The description, built when missing (the main window's creation). Throws when it cannot
    // be built.
    TCfg& EnsureDescription();
    // A new description, built (and given to `prepare`) before the old one goes: a failure
    // leaves the old one. References taken from the old one are invalid afterwards.
    TCfg& RebuildDescription(const std::function<void(TCfg&)>& prepare = {});
    void ReleaseDescription();
    bool HasDescription() const;

    // The data module. Throws when it does not exist (its creation failed).
    TDM& Data();
    bool HasData() const;

    // 1 at user level (every start), 0 at developer level.
    std::uint8_t Level() const;
    // Switches between the two levels and rebuilds the description for the new one; a failure
    // leaves level and description as they were. Returns the new level.
    std::uint8_t SwitchAccessLevel();

private:
    std::string programPath_;
    bool ended_ = false;
};

} // namespace info
