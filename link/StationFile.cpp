/*
 * Decodes the 16-byte block headers and opens station files under a lock. The writer waits for its
 * exclusive lock and then checks that the path still names the locked file; readers and movers
 * give up at once if the lock is taken. The lock lasts as long as the returned descriptor is held.
 */
#include "link/StationFile.h"

#include <cerrno>

namespace stationlink {

namespace {

// Offsets of the header fields in the two layouts; the version of layout A is one byte.
struct HeaderOffsets {
    std::size_t dev, log, pzu, base, start, wrap;
};
constexpr HeaderOffsets kOffsetsA{2, 3, 7, 8, 10, 12};
constexpr HeaderOffsets kOffsetsB{3, 4, 6, 7, 9, 11};

// Every 16-bit value of station data is big-endian.
int Word(std::span<const std::uint8_t, kBlockHeaderSize> b, std::size_t at) {
    return b[at] * 256 + b[at + 1];
}

platform::UniqueFd LockedForReading(const std::filesystem::path& path, platform::FileLock lock) {
    platform::UniqueFd fd = platform::openRegularForReading(path);
    if (fd.valid() && !platform::lockFile(fd.get(), lock, false))
        return platform::UniqueFd();
    return fd;
}

} // namespace

// In layout A the version is packed into byte 1: 0x35 gives 3 × 100 + 5 = 305. In layout B byte 1
// is 0 and is also the high byte of the version word, so the version is at most 255.
BlockHeader DecodeHeader(std::span<const std::uint8_t, kBlockHeaderSize> b) {
    BlockHeader h;
    h.type = b[0];
    h.layout = b[1] != 0 ? HeaderLayout::A : HeaderLayout::B;
    const HeaderOffsets& o = h.layout == HeaderLayout::A ? kOffsetsA : kOffsetsB;
    h.PO = h.layout == HeaderLayout::A ? (b[1] >> 4) * 100 + (b[1] & 0x0F) : Word(b, 1);
    h.Dev = b[o.dev];
    h.Log = Word(b, o.log);
    h.Pzu = b[o.pzu];
    h.base = Word(b, o.base);
    h.start = Word(b, o.start);
    h.wrap = b[o.wrap] != 0;
    return h;
}

platform::UniqueFd OpenForAppending(const std::filesystem::path& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        platform::UniqueFd fd = platform::openForWriting(path);
        if (!fd.valid() || !platform::lockFile(fd.get(), platform::FileLock::Exclusive, true))
            return platform::UniqueFd();
        // If the name leads elsewhere by now, the descriptor is dropped with its lock and the path
        // is opened afresh, three times at most.
        if (platform::namesOpenFile(path, fd.get()))
            return fd;
    }
    errno = EAGAIN;
    return platform::UniqueFd();
}

platform::UniqueFd OpenForImport(const std::filesystem::path& path) {
    return LockedForReading(path, platform::FileLock::Shared);
}

platform::UniqueFd LockForMove(const std::filesystem::path& path) {
    return LockedForReading(path, platform::FileLock::Exclusive);
}

} // namespace stationlink
