#pragma once
// A field's typed keys, double clicks and focus changes handed to plain functions: the panel's
// key filters see each key as the character it types (backspace 8, Enter 13, Ctrl+V 22...),
// as the forms' key-press handlers do; keys that type nothing (arrows, Delete, Alt shortcuts)
// go on untouched.
#include <QObject>

#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

namespace panel {

// The character a key press types; nullopt for a key that types none.
std::optional<char32_t> TypedKey(const QKeyEvent& event);

class FieldEvents : public QObject {
    Q_OBJECT
public:
    // Watches `field` for as long as it lives.
    explicit FieldEvents(QWidget* field);

    std::function<bool(char32_t)> keyPress; // false: the key is swallowed
    std::function<void()> doubleClick;
    std::function<void(bool)> focus; // true when the field takes the focus

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace panel
