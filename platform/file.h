#pragma once
// Files through their descriptors: an owning descriptor, advisory whole-file locks (flock), and
// the reads, writes and moves the programs need, each retried after an interrupted call. A call
// that fails returns false (or an invalid descriptor, or -1) with errno telling why.
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace platform {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept;
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives the descriptor up to the caller, who closes it.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Folders that others may write (the download folder on a shared drive, Info's own folders)
// must not redirect a write: the functions below never follow a symbolic link at the name, and
// write only into a regular file of this user. A name they refuse fails with this errno.
inline constexpr int kRefusedName = ELOOP;

// What stands at a name that a write refused with kRefusedName.
enum class RefusedName {
    SymbolicLink,
    HardLink,   // a regular file of this user with other names as well
    OtherOwner, // a regular file of another user
    Folder,
    NotRegular, // a device, a pipe or a socket
    Unknown,    // nothing there now, or a file that would be taken
};
RefusedName refusedNameAt(const std::filesystem::path& path);

// Opening for writing: a missing file is created exclusively (mode 0644 less the umask); an
// existing name is taken only when it is a regular file of this user with no other hard link
// (kRefusedName else).
enum class WriteMode {
    Update,  // kept as it is, written where the caller says
    Append,  // every write goes to the end
    Replace, // emptied first
    New,     // only a file created now: an existing name fails with EEXIST
};

// Follows links and opens anything: for the program's own files and folders.
UniqueFd openForReading(const std::filesystem::path& path);
// A regular file of any owner, never through a symbolic link (kRefusedName for anything else).
UniqueFd openRegularForReading(const std::filesystem::path& path);
UniqueFd openForWriting(const std::filesystem::path& path, WriteMode mode = WriteMode::Update);

enum class FileLock { Shared, Exclusive };

// Takes a lock on the whole open file; without `wait`, false at once when another holder
// keeps it. The lock goes with the last descriptor of that open file.
bool lockFile(int fd, FileLock lock, bool wait);

// True when `path` itself (not a link there) still names the file open at `fd`, not moved away
// or replaced meanwhile.
bool namesOpenFile(const std::filesystem::path& path, int fd);

struct FileStatus {
    std::int64_t size = 0;
    std::time_t modified = 0;
};
std::optional<FileStatus> fileStatus(int fd);

// Writes every byte at the current position (at the end with WriteMode::Append).
bool writeAll(int fd, std::span<const std::uint8_t> bytes);
// Writes every byte at `offset`.
bool writeAt(int fd, std::int64_t offset, std::span<const std::uint8_t> bytes);
// Reads from `offset` until `out` is full or the file ends: the count read, -1 on an error.
std::int64_t readAt(int fd, std::int64_t offset, std::span<std::uint8_t> out);
// The size, with the position moved to the end; -1 on an error.
std::int64_t seekToEnd(int fd);
bool truncateFile(int fd, std::int64_t size);

// Moves the regular file `source` (never a link there), never replacing an existing target
// (errno EEXIST then); across file systems, or where the system has no such rename, by copying
// and removing the source, as moveOpenFile does.
bool moveNoReplace(const std::filesystem::path& source, const std::filesystem::path& target);
// Moves the file open at `fd` from its name `source` to the new name `target`: false with
// kRefusedName when `source` no longer names that file. Across file systems it falls back to
// moveByCopy.
bool moveOpenFile(const std::filesystem::path& source, int fd, const std::filesystem::path& target);
// The move across file systems: the bytes of the file open at `fd` are copied into the new file
// `target` (created exclusively, never through a link, synced to disk), then `source` is removed
// when it still names that file. False when no complete copy was made (nothing is left then).
bool moveByCopy(const std::filesystem::path& source, int fd, const std::filesystem::path& target);
// Copies the file open at `fd` into the new file `target`, as moveByCopy does, source kept.
bool copyOpenFile(int fd, const std::filesystem::path& target);

// True when the files open at `a` and `b` hold the same bytes; false also when one cannot be
// read.
bool sameContent(int a, int b);

// A file written whole or not at all: the bytes go to a new file beside the target, which takes
// the target's place only when committed; destroyed uncommitted, it removes that file again. An
// existing target's permissions carry over; a new one gets 0666 less the umask.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile() { discard(); }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the new file in the target's folder; false when it cannot, or when the target
    // exists and is neither a regular file nor a symbolic link (a link is replaced, what it
    // leads to untouched).
    bool open(const std::filesystem::path& target);
    bool isOpen() const { return fd_.valid(); }
    // The new file's name, for a writer that can only write to a name (a PDF printer): the
    // file is created empty and of this process, so writing it by name redirects nothing.
    const std::filesystem::path& newFileName() const { return temp_; }
    bool write(std::span<const std::uint8_t> bytes);
    bool write(std::string_view bytes);
    // Flushes the new file to disk and renames it over the target; false when any of that
    // failed (the new file is gone then and the target as it was).
    bool commit();
    void discard();

private:
    std::filesystem::path target_, temp_;
    UniqueFd fd_;
};

// Copies the regular file `source` (not through a link) over `target` by a new file renamed
// into place: a link at `target` is replaced, never written through. False with errno set.
bool copyFile(const std::filesystem::path& source, const std::filesystem::path& target);

// The process that writes the hidden temporary file `name` of a ReplacingFile
// (".<target>.<pid>-<n>.tmp"); nullopt for any other name.
std::optional<int> replacingFileWriter(std::string_view name);

// Removes the hidden temporary files of ReplacingFile in `folder` (empty: the current folder)
// whose writing process is gone (killed while it wrote): regular files of that exact name only,
// links never followed. Returns how many were removed.
int removeDeadWritersFiles(const std::filesystem::path& folder);

// A regular file that this process may run.
bool isExecutableFile(const std::filesystem::path& path);

} // namespace platform
