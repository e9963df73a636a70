#pragma once
// What the main window's commands do, without the window: the backup copy of a folder, the
// check of the incoming folder, the deletion of blocks, wells and pads and the developer
// password.
#include "platform/sqlfilter.h"
#include "platform/sqlite.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace info {

class TDM;

// Name of the empty marker file that every folder copy leaves in its target.
inline constexpr std::string_view kCopyMarkFile = "info.inf";

struct CopyFolderResult {
    int copied = 0; // files copied, the database included
    // A database that failed SQLite's quick check (or is no database), with the first problem;
    // the target's copy of it was left as it was.
    struct Refused {
        std::filesystem::path file;
        std::string problem;
        bool damaged = true; // false when the check could not even run (a lock held too long)
    };
    std::vector<Refused> refused;
};

// Copies every regular file of `source` into `target`, overwriting files of the same name;
// subfolders are not entered, files only in the target stay, a file that cannot be copied is
// skipped. The database file goes through SQLite's online backup, and only when it passes the
// quick check; its journal files are never copied, since the backup holds their content. A
// target database that is not `live` is replaced by a complete new copy renamed over it.
// `live` is the program's open connection, used when it is the source or the target database.
// `afterFile` runs after each file. Ends by creating an empty target/info.inf.
CopyFolderResult CopyFolderFiles(const std::filesystem::path& source,
                                 const std::filesystem::path& target, platform::sql::Database* live,
                                 const std::function<void()>& afterFile = {});

// How long a copy waits for a database that a write holds locked, in milliseconds.
inline constexpr int kCopyBusyTimeoutMs = 10000;

// A folder copy in a thread of its own: the backup at start, so that the main window is
// usable while it runs. Waiting, and the destructor, join it. `done` runs in that thread.
class BackgroundCopy {
public:
    using Done = std::function<void(const CopyFolderResult&)>;
    BackgroundCopy(std::filesystem::path source, std::filesystem::path target, Done done = {});
    ~BackgroundCopy();
    BackgroundCopy(const BackgroundCopy&) = delete;
    BackgroundCopy& operator=(const BackgroundCopy&) = delete;

    bool Running() const { return running_->load(); }
    void Wait();
    // True while the copy runs; stays valid after this object is gone (for a connection's
    // busy wait: a write waits for the copy's read instead of failing).
    std::function<bool()> RunningTest() const;

private:
    std::shared_ptr<std::atomic<bool>> running_;
    std::thread thread_;
};

// True when the folder holds at least one file (subfolders do not count).
bool HasNewFiles(const std::filesystem::path& folder);

// The deletions, each in one transaction; a call made inside another joins it. A failure
// throws (platform::sql::Error carries the statement) and leaves every table as it was.
// Records of ed_blok that match `condition`.
void DeleteFormTableEd_blok(TDM& dm, const platform::sql::Filter& condition);
// The wells of dskvag that match `filter`, each with its records.
void DeleteFormTableDskvag(TDM& dm, const platform::sql::Filter& filter);
// The pads of dkust that match `filter` (a filter on Id_kust, which also selects their
// wells), each with its wells and their records. dblok and dfile are never touched.
void DeleteFormTableDkust(TDM& dm, const platform::sql::Filter& filter);

// The developer password: "info.ini" beside the program, section [access], key "password";
// "7354" when the file, the key or its value is missing. Never log or show it.
std::string DeveloperPassword(const std::filesystem::path& programPath);

} // namespace info
