#include "platform/file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Runs a system call again while a signal interrupts it.
template <class Call> auto retried(Call call) {
    for (;;) {
        const auto r = call();
        if (!(r < 0 && errno == EINTR))
            return r;
    }
}

// Hands the bytes of the file open at `fd`, from its start to its end, to `write` in chunks;
// false on a read error or when `write` fails.
template <class Write> bool streamFile(int fd, Write write) {
    std::array<std::uint8_t, 65536> chunk{};
    for (std::int64_t offset = 0;;) {
        const std::int64_t n = readAt(fd, offset, chunk);
        if (n < 0 || (n > 0 && !write(std::span<const std::uint8_t>(chunk).first(
                                   static_cast<std::size_t>(n)))))
            return false;
        if (n < static_cast<std::int64_t>(chunk.size()))
            return true;
        offset += n;
    }
}

} // namespace

UniqueFd::~UniqueFd() {
    if (fd_ >= 0)
        ::close(fd_);
}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
}

RefusedName refusedNameAt(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return RefusedName::Unknown;
    if (S_ISLNK(st.st_mode))
        return RefusedName::SymbolicLink;
    if (S_ISDIR(st.st_mode))
        return RefusedName::Folder;
    if (!S_ISREG(st.st_mode))
        return RefusedName::NotRegular;
    if (st.st_uid != ::geteuid())
        return RefusedName::OtherOwner;
    return st.st_nlink > 1 ? RefusedName::HardLink : RefusedName::Unknown;
}

UniqueFd openForReading(const fs::path& path) {
    return UniqueFd(retried([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
}

namespace {

// Opens an existing name without following a link there; non-blocking, so that a FIFO or a
// device in its place neither hangs nor wakes before it is refused.
UniqueFd openExisting(const fs::path& path, int flags) {
    UniqueFd fd(retried([&] {
        return ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    if (!fd.valid() && (errno == ELOOP || errno == EISDIR))
        errno = kRefusedName;
    return fd;
}

// Keeps `fd` only when it is a regular file (of this user with one link when `own`), back in
// blocking mode. A second hard link may be another of the user's files, which a write in place
// would change as well.
UniqueFd keepRegular(UniqueFd fd, bool own) {
    struct stat st {};
    int error = 0;
    if (::fstat(fd.get(), &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode) || (own && (st.st_uid != ::geteuid() || st.st_nlink > 1)))
        error = kRefusedName;
    else if (const int flags = ::fcntl(fd.get(), F_GETFL);
             flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        fd = UniqueFd();
        errno = error;
    }
    return fd;
}

} // namespace

UniqueFd openRegularForReading(const fs::path& path) {
    UniqueFd fd = openExisting(path, O_RDONLY);
    if (fd.valid())
        fd = keepRegular(std::move(fd), false);
    return fd;
}

UniqueFd openForWriting(const fs::path& path, WriteMode mode) {
    const int append = mode == WriteMode::Append ? O_APPEND : 0;
    // Another process may create or remove the name between the two tries: look again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (mode != WriteMode::New) {
            UniqueFd fd = openExisting(path, O_RDWR | append);
            if (fd.valid()) {
                fd = keepRegular(std::move(fd), true);
                if (fd.valid() && mode == WriteMode::Replace && !truncateFile(fd.get(), 0)) {
                    const int error = errno;
                    fd = UniqueFd();
                    errno = error;
                }
                return fd;
            }
            if (errno != ENOENT)
                return fd;
        }
        UniqueFd fd(retried([&] {
            return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | append,
                          0644);
        }));
        if (fd.valid() || errno != EEXIST || mode == WriteMode::New)
            return fd;
    }
    errno = EAGAIN;
    return UniqueFd();
}

bool lockFile(int fd, FileLock lock, bool wait) {
    const int operation = (lock == FileLock::Shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
    return retried([&] { return ::flock(fd, operation); }) == 0;
}

bool namesOpenFile(const fs::path& path, int fd) {
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0)
        return false;
    return ::lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
           named.st_dev == held.st_dev;
}

std::optional<FileStatus> fileStatus(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return FileStatus{static_cast<std::int64_t>(st.st_size), st.st_mtime};
}

namespace {

// Writes every byte through `write`, which is given the count written so far and returns what
// one call wrote.
template <class Write> bool writeEvery(std::span<const std::uint8_t> bytes, Write write) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = retried([&] { return write(done); });
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    return writeEvery(bytes, [&](std::size_t done) {
        return ::write(fd, bytes.data() + done, bytes.size() - done);
    });
}

bool writeAt(int fd, std::int64_t offset, std::span<const std::uint8_t> bytes) {
    return writeEvery(bytes, [&](std::size_t done) {
        return ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                        static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    });
}

std::int64_t readAt(int fd, std::int64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = retried([&] {
            return ::pread(fd, out.data() + done, out.size() - done,
                           static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        });
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t seekToEnd(int fd) {
    return ::lseek(fd, 0, SEEK_END);
}

bool truncateFile(int fd, std::int64_t size) {
    return retried([&] { return ::ftruncate(fd, static_cast<off_t>(size)); }) == 0;
}

bool moveNoReplace(const fs::path& source, const fs::path& target) {
    const UniqueFd fd = openRegularForReading(source);
    return fd.valid() && moveOpenFile(source, fd.get(), target);
}

bool moveOpenFile(const fs::path& source, int fd, const fs::path& target) {
    if (!namesOpenFile(source, fd)) {
        errno = kRefusedName; // the name was swapped meanwhile
        return false;
    }
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Another file system, or one without no-replace renames: copy, then remove.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS)
        return moveByCopy(source, fd, target);
    return false;
}

bool copyOpenFile(int fd, const fs::path& target) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    UniqueFd to(retried([&] {
        return ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      st.st_mode & 0777);
    }));
    if (!to.valid())
        return false;
    bool ok = streamFile(
        fd, [&](std::span<const std::uint8_t> bytes) { return writeAll(to.get(), bytes); });
    ok = ok && ::fsync(to.get()) == 0;
    ok = ::close(to.release()) == 0 && ok;
    if (!ok) {
        const int error = errno;
        ::unlink(target.c_str());
        errno = error;
    }
    return ok;
}

bool moveByCopy(const fs::path& source, int fd, const fs::path& target) {
    if (!copyOpenFile(fd, target))
        return false;
    // Only the file that was copied goes: a name swapped meanwhile is left alone.
    if (namesOpenFile(source, fd))
        ::unlink(source.c_str());
    return true;
}

bool sameContent(int a, int b) {
    const auto sa = fileStatus(a), sb = fileStatus(b);
    if (!sa || !sb || sa->size != sb->size)
        return false;
    std::array<std::uint8_t, 65536> ba{}, bb{};
    for (std::int64_t offset = 0; offset < sa->size;) {
        const std::int64_t na = readAt(a, offset, ba), nb = readAt(b, offset, bb);
        if (na <= 0 || na != nb || !std::equal(ba.begin(), ba.begin() + na, bb.begin()))
            return false;
        offset += na;
    }
    return true;
}

bool ReplacingFile::open(const fs::path& target) {
    discard();
    // A link at the target is replaced by the new file; what it leads to is never looked at.
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status)) {
        errno = EISDIR;
        return false;
    }
    // A hidden name of its own beside the target; O_EXCL never takes another's file.
    static std::atomic<unsigned> counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path temp = target;
        temp.replace_filename("." + target.filename().string() + "." + std::to_string(::getpid()) +
                              "-" + std::to_string(++counter) + ".tmp");
        UniqueFd fd(retried(
            [&] { return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }));
        if (fd.valid()) {
            if (fs::is_regular_file(status))
                ::fchmod(fd.get(), static_cast<mode_t>(status.permissions()));
            target_ = target;
            temp_ = std::move(temp);
            fd_ = std::move(fd);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool ReplacingFile::write(std::span<const std::uint8_t> bytes) {
    return fd_.valid() && writeAll(fd_.get(), bytes);
}

bool ReplacingFile::write(std::string_view bytes) {
    return write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool ReplacingFile::commit() {
    if (!fd_.valid())
        return false;
    bool ok = ::fsync(fd_.get()) == 0;
    ok = ::close(fd_.release()) == 0 && ok;
    ok = ok && ::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        discard();
        errno = error;
        return false;
    }
    temp_.clear();
    return true;
}

void ReplacingFile::discard() {
    fd_ = UniqueFd();
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool copyFile(const fs::path& source, const fs::path& target) {
    const UniqueFd from = openRegularForReading(source);
    ReplacingFile to;
    if (!from.valid() || !to.open(target))
        return false;
    return streamFile(from.get(),
                      [&](std::span<const std::uint8_t> bytes) { return to.write(bytes); }) &&
           to.commit();
}

namespace {

// A positive decimal number as std::to_string writes it: digits only, no leading zero.
std::optional<long long> plainNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 18 || digits.front() == '0' ||
        !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long n = 0;
    for (const char c : digits)
        n = n * 10 + (c - '0');
    return n;
}

bool processGone(int pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

std::optional<int> replacingFileWriter(std::string_view name) {
    constexpr std::string_view kTail = ".tmp";
    if (!name.starts_with('.') || !name.ends_with(kTail))
        return std::nullopt;
    name.remove_suffix(kTail.size());
    const std::size_t dash = name.rfind('-');
    if (dash == std::string_view::npos || !plainNumber(name.substr(dash + 1)))
        return std::nullopt;
    name = name.substr(0, dash);
    const std::size_t dot = name.rfind('.');
    // A target name of its own between the leading dot and the one before the pid.
    if (dot == std::string_view::npos || dot < 2)
        return std::nullopt;
    const std::optional<long long> pid = plainNumber(name.substr(dot + 1));
    if (!pid || *pid > INT_MAX)
        return std::nullopt;
    return static_cast<int>(*pid);
}

int removeDeadWritersFiles(const fs::path& folder) {
    const fs::path dir = folder.empty() ? fs::path(".") : folder;
    UniqueFd dirFd(
        retried([&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!dirFd.valid())
        return 0;
    // The listing reads through a descriptor of its own; removals go by the one kept here.
    UniqueFd listFd(::dup(dirFd.get()));
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(
        listFd.valid() ? ::fdopendir(listFd.get()) : nullptr, ::closedir);
    if (!listing)
        return 0;
    listFd.release();
    std::vector<std::string> dead;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::optional<int> pid = replacingFileWriter(entry->d_name);
        if (pid && *pid != ::getpid() && processGone(*pid))
            dead.emplace_back(entry->d_name);
    }
    int removed = 0;
    for (const std::string& name : dead) {
        struct stat st {};
        if (::fstatat(dirFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && ::unlinkat(dirFd.get(), name.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
}

bool isExecutableFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace platform
