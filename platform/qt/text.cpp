/*
 * Skips setText when the label already holds the text.
 */
#include "platform/qt/text.h"

#include <QLabel>

namespace platform {

void setLabelText(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

} // namespace platform
