/*
 * Builds device frames and judges received bytes by their length field. FrameLength is the base:
 * FrameBytesNeeded tells a reader how much to wait for, and FrameIntact then checks the CRC. None
 * of it keeps state between calls.
 */
#include "link/Frame.h"

#include "link/Recalc.h"

#include <algorithm>

namespace stationlink {

std::uint16_t FrameCrc(std::span<const std::uint8_t> bytes) {
    TBufOper crc;
    return static_cast<std::uint16_t>(crc.Calc(bytes));
}

// Bytes 0x01 0x2C give 300.
std::uint16_t ReadWord(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

void WriteWord(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value >> 8);
    bytes[offset + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Two data bytes give N = 3 and a frame of 8 bytes, with the CRC at offsets 6 and 7. Padding lies
// behind the CRC and counts in neither N nor the CRC. N has 16 bits, so data may hold at most
// 65534 bytes.
std::vector<std::uint8_t> BuildFrame(std::uint8_t address, std::uint8_t code,
                                     std::span<const std::uint8_t> data, std::size_t padding) {
    const std::size_t n = data.size() + 1;
    std::vector<std::uint8_t> frame(n + kFrameOverhead + padding, 0);
    frame[0] = address;
    WriteWord(frame, 1, static_cast<std::uint16_t>(n));
    frame[3] = code;
    std::copy(data.begin(), data.end(), frame.begin() + 4);
    const auto body = std::span<const std::uint8_t>(frame).first(n + 3);
    WriteWord(frame, n + 3, FrameCrc(body));
    return frame;
}

namespace {

// The CRC behind the first `length` - 2 bytes matches them.
bool CrcMatches(std::span<const std::uint8_t> bytes, std::size_t length) {
    return ReadWord(bytes, length - 2) == FrameCrc(bytes.first(length - 2));
}

} // namespace

std::optional<std::size_t> FrameLength(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kFrameHead)
        return std::nullopt;
    return ReadWord(bytes, 1) + kFrameOverhead;
}

std::size_t FrameBytesNeeded(std::span<const std::uint8_t> bytes) {
    // While the head is incomplete the result covers the head alone, so the caller must ask again:
    // 1 byte held gives 2, then 4 bytes of an 8-byte frame give 4.
    const std::optional<std::size_t> length = FrameLength(bytes);
    if (!length)
        return kFrameHead - bytes.size();
    return bytes.size() >= *length ? 0 : *length - bytes.size();
}

bool FrameIntact(std::span<const std::uint8_t> bytes) {
    const std::optional<std::size_t> length = FrameLength(bytes);
    // The order guards the reads: CrcMatches needs all *length bytes present. N = 0 gives length 5
    // and is refused.
    return length && *length > kFrameOverhead && bytes.size() >= *length &&
           CrcMatches(bytes, *length);
}

} // namespace stationlink
