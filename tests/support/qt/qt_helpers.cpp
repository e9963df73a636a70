/*
 * Drives Qt's event loop from test code, in two ways. WhenReady() and PressInTurn() install timers
 * and return at once, so they are set up before a call that blocks in a modal loop; the polling
 * and running functions block the caller while events are handled. TreeNode() stands apart and
 * only looks up an item.
 */
#include "tests/support/qt/qt_helpers.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace qttest {

QPointer<QTimer> WhenReady(QObject* owner, std::function<bool()> when,
                           std::function<void()> action) {
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, when = std::move(when), action = std::move(action)] {
                         if (!when())
                             return;
                         // Stopped before the action, which may run a nested event loop where the
                         // next timeout would start it again.
                         timer->stop();
                         timer->deleteLater();
                         action();
                     });
    timer->start(0);
    return timer;
}

void PressInTurn(QWidget& dialog, std::vector<QAbstractButton*> buttons) {
    auto queue = std::make_shared<std::vector<QAbstractButton*>>(std::move(buttons));
    auto* timer = new QTimer(&dialog);
    // The queue is shared with the handler because it outlives this call. While the dialog is
    // hidden the timer keeps ticking, so remaining presses wait for its next showing.
    QObject::connect(timer, &QTimer::timeout, &dialog, [&dialog, queue, timer] {
        if (!dialog.isVisible())
            return;
        if (queue->empty()) {
            timer->deleteLater();
            return;
        }
        QAbstractButton* next = queue->front();
        // Taken off before the click, since the click may run events and bring the timer back
        // here.
        queue->erase(queue->begin());
        next->click();
    });
    timer->start(5);
}

bool PollUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

bool ProcessPending(int passes) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // processEvents() returns false when it handled nothing, which is the sign that the queue is
    // dry.
    for (int pass = 0; pass < passes; ++pass)
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            return true;
    return false;
}

void RunEventsFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(span.count()), &loop, &QEventLoop::quit);
    loop.exec();
}

bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline,
                    std::chrono::milliseconds slice) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // Checked between slices only, so the wait can overrun the deadline by about one slice.
        if (clock.elapsed() > deadline.count())
            return false;
        RunEventsFor(slice);
    }
    return true;
}

QTreeWidgetItem* TreeNode(const QTreeWidget* tree, std::initializer_list<int> path) {
    if (path.size() == 0)
        return nullptr;
    auto it = path.begin();
    // The path {1, 0} gives the first child of the second top-level item; an index out of range
    // gives null and ends the walk.
    QTreeWidgetItem* node = tree->topLevelItem(*it);
    for (++it; node && it != path.end(); ++it)
        node = node->child(*it);
    return node;
}

} // namespace qttest
