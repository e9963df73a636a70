/*
 * Places, raises and wraps text for the programs' windows.
 */
#include "platform/qt/window_util.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <algorithm>

namespace platform {

void centreOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The available area leaves out panels and docks. The window's present size is used, so it
    // should have its final size before the call.
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

void bringToFront(QWidget* window) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

// Adds one character at a time and cuts once the line is too wide. With room for 8 equal
// characters, "/usr/share" overflows at "/usr/shar"; breakAfter is 5, so "/usr/" goes out and
// "shar" carries on.
QString wrapText(const QString& text, const QFontMetrics& metrics, int width) {
    QString out;
    QString line;
    qsizetype breakAfter = -1; // in `line`: the last place after a blank or a '/'
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            out += line + c;
            line.clear();
            breakAfter = -1;
            continue;
        }
        line += c;
        // A single character stays even when it is wider than the limit, otherwise an empty line
        // would be cut off.
        if (metrics.horizontalAdvance(line) > width && line.size() > 1) {
            const qsizetype cut = breakAfter > 0 ? breakAfter : line.size() - 1;
            out += line.left(cut).trimmed() + QLatin1Char('\n');
            line = line.mid(cut);
            const qsizetype last =
                std::max(line.lastIndexOf(QLatin1Char(' ')), line.lastIndexOf(QLatin1Char('/')));
            breakAfter = last >= 0 && last + 1 < line.size() ? last + 1 : -1;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('/'))
            breakAfter = line.size();
    }
    return out + line;
}

} // namespace platform
