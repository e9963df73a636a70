#pragma once
// Colours cross into Qt here: the cores hold Windows colour values (0x00BBGGRR, red low).
#include <QColor>

#include <cstdint>

namespace platform {

inline QColor qtColour(std::uint32_t tcolor) {
    return QColor(static_cast<int>(tcolor & 0xFF), static_cast<int>((tcolor >> 8) & 0xFF),
                  static_cast<int>((tcolor >> 16) & 0xFF));
}

} // namespace platform
