#pragma once
// Namespace stationlink: a namespace named link would clash with POSIX link().
// The device frame on the station line: address, N (code + data length, big-endian), code,
// data, CRC-16 of everything before it (high byte first). Shared by the link and by the
// simulated station devices of the tests.
#include "link/StationFile.h" // the devices' addresses

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace stationlink {

// Address, two length bytes and two CRC bytes around code and data.
inline constexpr std::size_t kFrameOverhead = 5;
// Address and the two length bytes: what a reader needs before it knows how long a frame is.
inline constexpr std::size_t kFrameHead = 3;

std::uint16_t FrameCrc(std::span<const std::uint8_t> bytes);

// Big-endian 16-bit value at `offset` (the caller guarantees two bytes).
std::uint16_t ReadWord(std::span<const std::uint8_t> bytes, std::size_t offset);
void WriteWord(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value);

// A whole frame for `code` and `data`, followed by `padding` zero bytes.
std::vector<std::uint8_t> BuildFrame(std::uint8_t address, std::uint8_t code,
                                     std::span<const std::uint8_t> data, std::size_t padding = 0);

// The one reader of a frame that starts at bytes[0], driven by its length field; the bytes
// behind the frame (padding, the next frame) are left alone. The link's reception (cutting
// frames out of the byte stream), its answer judgement and the simulated devices all read
// frames with these.

// Length of the whole frame (N + 5); nullopt while its length bytes have not all arrived.
std::optional<std::size_t> FrameLength(std::span<const std::uint8_t> bytes);
// Bytes still to come before the frame can be taken: up to its length bytes while they are
// missing, then up to its end; 0 once it is whole.
std::size_t FrameBytesNeeded(std::span<const std::uint8_t> bytes);
// True when bytes[0..N+4] hold a complete frame with room for a code (N > 0) whose CRC matches.
bool FrameIntact(std::span<const std::uint8_t> bytes);

} // namespace stationlink
