#pragma once
// Colours cross into Qt here: the cores hold Windows colour values (0x00BBGGRR, red low).
#include <QColor>

#include <cstdint>

namespace platform {

inline QColor qtColour(std::uint32_t tcolor) {
    return QColor(static_cast<int>(tcolor & 0xFF), static_cast<int>((tcolor >> 8) & 0xFF),
                  static_cast<int>((tcolor >> 16) & 0xFF));
}

// The other way: a Qt colour as a Windows colour value.
inline std::uint32_t tColour(const QColor& colour) {
    return static_cast<std::uint32_t>(colour.red()) |
           static_cast<std::uint32_t>(colour.green()) << 8 |
           static_cast<std::uint32_t>(colour.blue()) << 16;
}

} // namespace platform
