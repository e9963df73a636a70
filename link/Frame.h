#pragma once
// Namespace stationlink: a namespace named link would clash with POSIX link().
// The device frame on the station line: address, N (code + data length, big-endian), code,
// data, CRC-16 of everything before it (high byte first). Shared by the link and by the
// simulated station devices of the tests.
#include "link/StationFile.h" // the devices' addresses

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace stationlink {

// Address, two length bytes and two CRC bytes around code and data.
inline constexpr std::size_t kFrameOverhead = 5;

std::uint16_t FrameCrc(std::span<const std::uint8_t> bytes);

// Big-endian 16-bit value at `offset` (the caller guarantees two bytes).
std::uint16_t ReadWord(std::span<const std::uint8_t> bytes, std::size_t offset);
void WriteWord(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value);

// A whole frame for `code` and `data`, followed by `padding` zero bytes.
std::vector<std::uint8_t> BuildFrame(std::uint8_t address, std::uint8_t code,
                                     std::span<const std::uint8_t> data, std::size_t padding = 0);

enum class FrameStatus : std::uint8_t {
    Ok,
    Incomplete, // fewer bytes than the length field asks for
    BadLength,  // N = 0: no room for a code
    BadCrc,
};

struct FrameParts {
    FrameStatus status = FrameStatus::Incomplete;
    std::uint8_t address = 0;
    std::uint16_t n = 0;
    std::uint8_t code = 0;
    std::vector<std::uint8_t> data; // N - 1 bytes after the code
    std::size_t size = 0;           // N + 5 once the length is known
};

// Splits the frame that starts at bytes[0]; bytes after it (padding) are left alone.
FrameParts SplitFrame(std::span<const std::uint8_t> bytes);

// True when bytes[0..N+4] hold a complete frame whose CRC matches.
bool FrameIntact(std::span<const std::uint8_t> bytes);

} // namespace stationlink
