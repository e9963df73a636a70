#pragma once
// A page control whose tab bar asks before any change of page: a click on a tab, the mouse
// wheel over the tabs, the arrow keys on the tab bar and Ctrl+Tab, Ctrl+PgUp/PgDn all ask the
// guard first, and a refused change does not happen. The tabs' own '&' mnemonics do nothing:
// the window's shortcuts handle Alt with a digit.
#include <QTabBar>
#include <QTabWidget>

#include <functional>

namespace panel {

class GuardedTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit GuardedTabBar(QWidget* parent = nullptr);
    // Asked with the index of the page about to be shown; false refuses the change.
    std::function<bool(int)> canChange;
    // The next visible, enabled tab from the current one, `step` tabs at a time; -1 when none.
    int NextTab(int step, bool wrap) const;
    // Asks the guard, then changes: true when the page changed.
    bool ChangeTo(int index);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class GuardedTabs : public QTabWidget {
    Q_OBJECT
public:
    explicit GuardedTabs(QWidget* parent = nullptr);
    GuardedTabBar* Bar() const { return bar_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    GuardedTabBar* bar_;
};

} // namespace panel
