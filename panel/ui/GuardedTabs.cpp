/*
 * Sends the operator's tab changes through ChangeTo, which asks the guard before it switches. The
 * event handlers work out a target, often with NextTab, and keep the event from Qt's own handlers,
 * which would switch without asking. Calling setCurrentIndex directly does not ask the guard.
 */
#include "panel/ui/GuardedTabs.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace panel {

GuardedTabBar::GuardedTabBar(QWidget* parent) : QTabBar(parent) {}

// At most n steps are tried, so the search ends even when the other tabs are hidden or disabled;
// coming round to the current tab counts as none.
int GuardedTabBar::NextTab(int step, bool wrap) const {
    const int n = count();
    int i = currentIndex();
    for (int tried = 0; tried < n; ++tried) {
        i += step;
        if (i < 0 || i >= n) {
            if (!wrap)
                return -1;
            // n is added first because % keeps a negative sign: with 4 tabs, -1 becomes 3 and 4
            // becomes 0.
            i = (i + n) % n;
        }
        if (isTabVisible(i) && isTabEnabled(i))
            return i == currentIndex() ? -1 : i;
    }
    return -1;
}

bool GuardedTabBar::ChangeTo(int index) {
    // Takes NextTab's -1 as no change, and does not trouble the guard over the current page.
    if (index < 0 || index == currentIndex())
        return false;
    if (canChange && !canChange(index))
        return false;
    setCurrentIndex(index);
    return true;
}

bool GuardedTabBar::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut)
        return true;
    return QTabBar::event(event);
}

void GuardedTabBar::mousePressEvent(QMouseEvent* event) {
    const int tab = tabAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && tab >= 0 && tab != currentIndex()) {
        if (isTabEnabled(tab))
            ChangeTo(tab);
        // A click on a disabled tab is used up here too.
        event->accept();
        return;
    }
    QTabBar::mousePressEvent(event);
}

void GuardedTabBar::wheelEvent(QWheelEvent* event) {
    // A wheel that moves sideways counts when there is no vertical movement; a positive delta goes
    // to the previous tab.
    const int delta =
        event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (delta != 0)
        ChangeTo(NextTab(delta > 0 ? -1 : 1, false));
    event->accept();
}

void GuardedTabBar::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        ChangeTo(NextTab(event->key() == Qt::Key_Left ? -1 : 1, false));
        event->accept();
        return;
    }
    QTabBar::keyPressEvent(event);
}

GuardedTabs::GuardedTabs(QWidget* parent) : QTabWidget(parent), bar_(new GuardedTabBar(this)) {
    // Qt wants a custom bar set before the first page is added.
    setTabBar(bar_);
}

void GuardedTabs::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    int step = 0;
    if (ctrl && event->key() == Qt::Key_Tab)
        step = 1;
    else if (ctrl && event->key() == Qt::Key_Backtab)
        step = -1;
    else if (ctrl && event->key() == Qt::Key_PageDown)
        step = 1;
    else if (ctrl && event->key() == Qt::Key_PageUp)
        step = -1;
    if (step == 0) {
        QTabWidget::keyPressEvent(event);
        return;
    }
    bar_->ChangeTo(bar_->NextTab(step, true));
    event->accept();
}

} // namespace panel
