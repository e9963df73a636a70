#pragma once
// One running copy per name: a lock file held with flock for the life of the holder, in a folder
// of this user's own, so that another user can neither hold it nor redirect it.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

class SingleInstanceLock {
public:
    // Tries to take the lock named `name` (a mutex or window-class name of the original
    // programs). Never waits.
    explicit SingleInstanceLock(std::string_view name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // This process now holds the lock.
    bool acquired() const { return fd_ >= 0; }
    // Another process holds it: the only case that means "another copy runs".
    bool heldElsewhere() const { return heldElsewhere_; }
    // Why the lock could not be checked at all (a folder or file that is missing, a link or
    // another user's, flock refused); empty when acquired or held elsewhere.
    const std::string& problem() const { return problem_; }

    // $XDG_RUNTIME_DIR when set, else "stationlog-<uid>" in the system's temporary folder
    // ($TMPDIR, else /tmp), made 0700 at the first lock.
    static std::filesystem::path lockDir();
    static std::filesystem::path lockPath(std::string_view name);

private:
    int fd_ = -1;
    bool heldElsewhere_ = false;
    std::string problem_;
};

} // namespace platform
