#pragma once
// The accumulated-information file that the link programs write and Info imports: a plain run
// of 528-byte blocks of a device's memory, each a 16-byte header in one of two layouts and 512
// data bytes; the station devices' codes; and the lock by which the writer and the import keep
// out of each other's way. The one place that knows these; the link's file writer and Info's
// import both build on it.
#include "platform/file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace stationlink {

// The devices on the station line. A device's address is also its code in a block header.
inline constexpr std::uint8_t kControllerAddress = 54; // 0x36, station controller ("КСУ")
inline constexpr std::uint8_t kConverterAddress = 77;  // 0x4D, frequency converter ("ПЧ")
inline constexpr std::uint8_t kInfoBlockAddress = 154; // 0x9A, information block

inline constexpr std::size_t kDataBlockSize = 528;
inline constexpr std::size_t kBlockHeaderSize = 16;
inline constexpr std::size_t kBlockDataSize = kDataBlockSize - kBlockHeaderSize;

// Byte 1 of the header chooses the layout: A when it is not 0, B when it is 0.
enum class HeaderLayout { A, B };

struct BlockHeader {
    HeaderLayout layout = HeaderLayout::A;
    int type = 0;
    int PO = 0;   // software version
    int Dev = 0;  // device code
    int Log = 0;  // station number
    int Pzu = 0;  // memory page
    int base = 0; // address of data byte 0
    int start = 0;
    bool wrap = false;
};

BlockHeader DecodeHeader(std::span<const std::uint8_t, kBlockHeaderSize> bytes);

// The lock between the writer and the import. The writer holds the data file of the kind it
// transfers locked exclusively, waiting for it, from its first block to the end of the kind.
// The import never waits: it passes over a file that is held, reading it under a shared lock and
// moving it to its archive under an exclusive one.

// The download folder may be shared: none of these follows a symbolic link at `path` or takes
// anything but a regular file (errno platform::kRefusedName), and the writer writes only into a
// file of this user with no second hard link.

// Opens or creates `path` for appending blocks, waits for the lock and makes sure the name still
// leads to the locked file (the import may have moved it away meanwhile); invalid with errno
// set on failure.
platform::UniqueFd OpenForAppending(const std::filesystem::path& path);
// Opens `path` for reading under a shared lock; invalid when the writer holds it.
platform::UniqueFd OpenForImport(const std::filesystem::path& path);
// Opens `path` under an exclusive lock, to move it; invalid when anyone holds it.
platform::UniqueFd LockForMove(const std::filesystem::path& path);

} // namespace stationlink
