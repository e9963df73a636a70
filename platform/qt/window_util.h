#pragma once
// Small window helpers shared by the forms of all programs.
class QFontMetrics;
class QString;
class QWidget;

namespace platform {

// Centres a top-level window on the screen it is on (the desktop's centre, as the forms want).
void centreOnScreen(QWidget* window);

// Brings back a window that comes back for the user's action: shown, no longer minimised (a
// maximised one stays so), raised above the program's other windows and given the focus.
void bringToFront(QWidget* window);

// `text` broken into lines no wider than `width` pixels: after a blank or a '/' where it can,
// inside a word that alone is wider. Paths have no blanks to wrap at.
QString wrapText(const QString& text, const QFontMetrics& metrics, int width);

} // namespace platform
