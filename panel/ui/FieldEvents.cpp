/*
 * Turns a widget's key, double click and focus events into calls of three optional functions by
 * filtering the widget's events. A key press is first reduced to a character by TypedKey, then
 * offered to keyPress, whose answer decides whether the field gets it. The filter is a child of
 * the field and is destroyed with it.
 */
#include "panel/ui/FieldEvents.h"

#include <QKeyEvent>
#include <QWidget>

namespace panel {

// Named keys are settled before the event's text is looked at. Ctrl+C, for example, gives 67 - 65
// + 1 = 3.
std::optional<char32_t> TypedKey(const QKeyEvent& event) {
    if (event.modifiers() & Qt::AltModifier)
        return std::nullopt; // the window's shortcuts
    switch (event.key()) {
    case Qt::Key_Backspace:
        return U'\b';
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return U'\r';
    case Qt::Key_Escape:
        return U'\x1b';
    case Qt::Key_Delete:
        return std::nullopt;
    default:
        break;
    }
    // Ctrl with a letter types its control character, whatever text the event carries.
    if ((event.modifiers() & Qt::ControlModifier) && event.key() >= Qt::Key_A &&
        event.key() <= Qt::Key_Z)
        return static_cast<char32_t>(event.key() - Qt::Key_A + 1);
    const QString text = event.text();
    if (!text.isEmpty() && text.front().isPrint())
        return text.toUcs4().front();
    // Control characters not named above, such as Tab with 9, pass as they are.
    if (!text.isEmpty() && text.front().unicode() < 0x20)
        return text.front().unicode();
    return std::nullopt;
}

FieldEvents::FieldEvents(QWidget* field) : QObject(field) {
    field->installEventFilter(this);
}

bool FieldEvents::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        if (keyPress) {
            const auto key = TypedKey(*static_cast<QKeyEvent*>(event));
            // A key without a character goes on to the field without keyPress being asked.
            if (key && !keyPress(*key))
                return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
        // A filter sees the mouse of a disabled field too: a greyed field takes no action.
        if (doubleClick && static_cast<QWidget*>(watched)->isEnabled()) {
            doubleClick();
            return true;
        }
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (focus)
            focus(event->type() == QEvent::FocusIn);
        break;
    default:
        break;
    }
    return false;
}

} // namespace panel
