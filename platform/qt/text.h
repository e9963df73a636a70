#pragma once
// Texts cross into Qt here: the programs hold UTF-8, the widgets QString.
#include <QString>

#include <string_view>

namespace platform {

inline QString qtText(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace platform
