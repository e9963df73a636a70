#include "link/Frame.h"

#include "link/Recalc.h"

#include <algorithm>

namespace stationlink {

std::uint16_t FrameCrc(std::span<const std::uint8_t> bytes) {
    TBufOper crc;
    return static_cast<std::uint16_t>(crc.Calc(bytes));
}

std::uint16_t ReadWord(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

void WriteWord(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value >> 8);
    bytes[offset + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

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

FrameParts SplitFrame(std::span<const std::uint8_t> bytes) {
    FrameParts parts;
    if (bytes.size() < 3)
        return parts;
    parts.address = bytes[0];
    parts.n = ReadWord(bytes, 1);
    if (parts.n == 0) {
        parts.status = FrameStatus::BadLength;
        return parts;
    }
    parts.size = parts.n + kFrameOverhead;
    if (bytes.size() < parts.size)
        return parts;
    parts.code = bytes[3];
    parts.data.assign(bytes.begin() + 4, bytes.begin() + parts.n + 3);
    const bool crcOk = ReadWord(bytes, parts.n + 3) == FrameCrc(bytes.first(parts.n + 3));
    parts.status = crcOk ? FrameStatus::Ok : FrameStatus::BadCrc;
    return parts;
}

bool FrameIntact(std::span<const std::uint8_t> bytes) {
    return SplitFrame(bytes).status == FrameStatus::Ok;
}

} // namespace stationlink
