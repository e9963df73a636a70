#pragma once
// Colours cross into Qt here: the cores keep the station's TColor integers (0x00BBGGRR, red in
// the low byte), the widgets QColor.
#include <QColor>

#include <cstdint>

namespace platform {

inline QColor qtColor(std::uint32_t tcolor) {
    return QColor(static_cast<int>(tcolor & 0xFF), static_cast<int>((tcolor >> 8) & 0xFF),
                  static_cast<int>((tcolor >> 16) & 0xFF));
}

} // namespace platform
