#include "platform/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

std::filesystem::path SingleInstanceLock::lockDir() {
    if (const char* d = std::getenv("XDG_RUNTIME_DIR"); d && *d)
        return d;
    return "/tmp";
}

std::filesystem::path SingleInstanceLock::lockPath(std::string_view name) {
    return lockDir() / (std::string(name) + ".lock");
}

SingleInstanceLock::SingleInstanceLock(std::string_view name) {
    // Close-on-exec: a program we start (Info starts the reader) must not inherit the lock.
    const std::string path = lockPath(name).string();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); // another user's file in /tmp
    if (fd < 0) {
        problem_ = path + ": " + std::strerror(errno);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            heldElsewhere_ = true;
        else
            problem_ = path + ": " + std::strerror(error);
        return;
    }
    fd_ = fd;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace platform
