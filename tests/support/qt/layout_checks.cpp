/*
 * Measures the widgets of a window and reports each layout fault as a line of text. CutTexts()
 * compares the width of a text in the widget's own font with the room for it, while Outside() and
 * Overlapping() compare rectangles mapped into the coordinates of the window. All three use
 * Describe() to name the widget in the line. Nothing is changed in the widgets, so sizes are taken
 * as they stand and layouts must have been applied before the call.
 */
#include "tests/support/qt/layout_checks.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <optional>

namespace qttest {

namespace {

// An empty result means that the widget has no text or is of a kind not covered; CutTexts() skips
// both.
QString TextOf(const QWidget* w) {
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (const auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    return {};
}

// The widget's rectangle in the coordinates of `window`.
QRect RectIn(const QWidget* w, const QWidget* window) {
    // mapTo() requires `window` to be an ancestor of the widget or the widget itself.
    return {w->mapTo(window, QPoint(0, 0)), w->size()};
}

bool ShownIn(const QWidget* w, const QWidget* window) {
    // isVisibleTo() tells whether the widget would show if `window` did, so the window itself need
    // not be on screen. Child dialogs are windows of their own and are left out.
    return w->isVisibleTo(window) && !w->isWindow();
}

// Inside a scroll area's viewport: placed and clipped by the scroll area, not by the window.
bool Scrolled(const QWidget* w, const QWidget* window) {
    // The walk starts at the parent, so a viewport itself is still checked against the window and
    // only what lies in it is exempt.
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        if (area && area->viewport() == p)
            return true;
    }
    return false;
}

int LabelRoom(const QLabel* l) {
    return l->frameShape() == QFrame::NoFrame ? l->width() : l->contentsRect().width();
}

// By how many pixels the text is wider than the room its widget gives it (0 or less: it fits);
// nullopt: not looked at. A button's frame and margins take some 8 pixels beside its caption,
// a group box's frame and indent some 16 beside its title.
std::optional<int> Need(const QWidget* w, const QString& text) {
    const QFontMetrics m(w->font());
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        // Markup would be measured with its tags, and wrapped text has no single line width, so
        // neither can be judged here.
        if (l->wordWrap() || l->textFormat() == Qt::RichText || Qt::mightBeRichText(text))
            return std::nullopt;
        int widest = 0;
        for (const QString& line : text.split(QLatin1Char('\n')))
            widest = std::max(widest, m.horizontalAdvance(line));
        return widest - LabelRoom(l);
    }
    QString shown = text;
    // The ampersand that marks a shortcut key is not drawn and takes no room.
    shown.remove(QLatin1Char('&'));
    // For example, a caption of 60 pixels with an icon of 16 needs 84; on a button 80 wide the
    // result is 4.
    if (const auto* b = qobject_cast<const QToolButton*>(w))
        return m.horizontalAdvance(shown) + b->iconSize().width() + 8 - b->width();
    if (qobject_cast<const QPushButton*>(w))
        return m.horizontalAdvance(shown) + 8 - w->width();
    if (qobject_cast<const QGroupBox*>(w))
        return m.horizontalAdvance(shown) + 16 - w->width();
    // Other kinds, such as check boxes, have a text but no room estimate.
    return std::nullopt;
}

} // namespace

std::string Describe(const QWidget* widget) {
    std::string out = widget->metaObject()->className();
    if (!widget->objectName().isEmpty())
        out += " " + widget->objectName().toStdString();
    const QString text = TextOf(widget);
    if (!text.isEmpty())
        out += " \"" + text.toStdString() + "\"";
    return out;
}

std::vector<std::string> CutTexts(const QWidget* root) {
    std::vector<std::string> cut;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        // A label hidden for now shows nothing; a button's caption must fit whenever it shows.
        const bool hiddenLabel = qobject_cast<const QLabel*>(w) && !w->isVisibleTo(root->window());
        if (hiddenLabel || TextOf(w).isEmpty())
            continue;
        // A text that fits exactly gives 0 and is not reported.
        if (const auto over = Need(w, TextOf(w)); over && *over > 0)
            cut.push_back(Describe(w) + " lacks " + std::to_string(*over) + " px");
    }
    return cut;
}

std::vector<std::string> Outside(const QWidget* window,
                                 std::initializer_list<const QWidget*> widgets) {
    std::vector<std::string> out;
    for (const QWidget* w : widgets) {
        const QRect r = RectIn(w, window);
        // The edges count as inside: in a window 100 wide, a widget at x 80 may be 20 wide, but 21
        // is reported.
        if (!window->rect().contains(r))
            out.push_back(Describe(w) + " at " + std::to_string(r.left()) + "," +
                          std::to_string(r.top()) + " " + std::to_string(r.width()) + "x" +
                          std::to_string(r.height()) + " outside " +
                          std::to_string(window->width()) + "x" + std::to_string(window->height()));
    }
    return out;
}

std::vector<std::string> Outside(const QWidget* window) {
    std::vector<std::string> out;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        // Each widget goes singly through the overload above, which does not itself filter hidden
        // or scrolled ones.
        if (ShownIn(w, window) && !Scrolled(w, window))
            for (std::string& line : Outside(window, {w}))
                out.push_back(std::move(line));
    }
    return out;
}

std::vector<std::string> Overlapping(std::initializer_list<const QWidget*> widgets) {
    std::vector<std::string> out;
    // The second iterator starts after the first, so a pair is compared once and no entry with
    // itself.
    for (auto a = widgets.begin(); a != widgets.end(); ++a)
        for (auto b = a + 1; b != widgets.end(); ++b) {
            // Both widgets are mapped into the first one's window, so the two must belong to the
            // same window.
            const QWidget* window = (*a)->window();
            if (!ShownIn(*a, window) || !ShownIn(*b, window))
                continue;
            // Rectangles that merely touch share no pixel and do not count.
            if (RectIn(*a, window).intersects(RectIn(*b, window)))
                out.push_back(Describe(*a) + " overlaps " + Describe(*b));
        }
    return out;
}

} // namespace qttest
