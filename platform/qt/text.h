#pragma once
// Texts cross into Qt here: the programs hold UTF-8, the widgets QString.
#include <QString>

#include <string_view>

class QLabel;

namespace platform {

inline QString qtText(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Sets a label's text only when it changes: a new text lays the window out again, and the
// read-outs are set at every answer.
void setLabelText(QLabel* label, const QString& text);
inline void setLabelText(QLabel* label, std::string_view utf8) {
    setLabelText(label, qtText(utf8));
}

} // namespace platform
