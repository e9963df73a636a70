#pragma once
// The one place where a TColor integer (0x00BBGGRR) becomes a Qt colour.
#include "platform/tcolor.h"

#include <QColor>

namespace platform {

inline QColor qtColor(TColor c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

} // namespace platform
