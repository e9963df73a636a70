#include "platform/single_instance.h"

#include "platform/file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

const char* runtimeDir() {
    const char* d = std::getenv("XDG_RUNTIME_DIR");
    return d && *d ? d : nullptr;
}

std::string refusal(const fs::path& path, int error, const char* what) {
    return path.string() + ": " + (error == kRefusedName && *what ? what : std::strerror(error));
}

// Empty when `dir` is a folder of this user, itself no link; the folder of our own making
// (`made`) is created when missing and kept closed to others. Otherwise why not.
std::string checkFolder(const fs::path& dir, bool made) {
    if (made && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return refusal(dir, errno, "");
    // The folder in the shared temporary folder could be another user's link.
    const int noLink = made ? O_NOFOLLOW : 0;
    const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | noLink | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        // A link fails with ELOOP, anything but a folder with ENOTDIR: neither is ours to use.
        const int error = errno == ENOTDIR ? kRefusedName : errno;
        return refusal(dir, error, "not a folder of this user (a symbolic link?)");
    }
    if (st.st_uid != ::geteuid())
        return refusal(dir, kRefusedName, "the folder belongs to another user");
    if (made && (st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0)
        return refusal(dir, errno, "");
    return {};
}

} // namespace

fs::path SingleInstanceLock::lockDir() {
    if (const char* d = runtimeDir())
        return d;
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec)
        tmp = "/tmp";
    return tmp / ("stationlog-" + std::to_string(::geteuid()));
}

fs::path SingleInstanceLock::lockPath(std::string_view name) {
    return lockDir() / (std::string(name) + ".lock");
}

SingleInstanceLock::SingleInstanceLock(std::string_view name) {
    problem_ = checkFolder(lockDir(), runtimeDir() == nullptr);
    if (!problem_.empty())
        return;
    // Close-on-exec: a program we start (Info starts the reader) must not inherit the lock.
    const fs::path path = lockPath(name);
    UniqueFd fd = openForWriting(path);
    if (!fd.valid()) {
        problem_ = refusal(path, errno, "not a regular file of this user");
        return;
    }
    if (!lockFile(fd.get(), FileLock::Exclusive, false)) {
        if (errno == EWOULDBLOCK)
            heldElsewhere_ = true;
        else
            problem_ = refusal(path, errno, "");
        return;
    }
    fd_ = fd.release();
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace platform
