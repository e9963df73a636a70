#pragma once
// One running copy per name: a lock file held with flock for the life of the holder.
#include <filesystem>
#include <string_view>

namespace platform {

class SingleInstanceLock {
public:
    // Tries to take the lock named `name` (a mutex or window-class name of the original
    // programs). Never waits: acquired() tells whether this process now holds it.
    explicit SingleInstanceLock(std::string_view name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    bool acquired() const { return fd_ >= 0; }

    // $XDG_RUNTIME_DIR when set, else /tmp.
    static std::filesystem::path lockDir();
    static std::filesystem::path lockPath(std::string_view name);

private:
    int fd_ = -1;
};

} // namespace platform
