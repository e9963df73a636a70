#pragma once
// Helpers of window tests: acting once a condition holds, polling with a deadline, running the
// event loop, finding a tree node.
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <vector>

class QAbstractButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace qttest {

// Runs `action` from the event loop once `when` holds, checked at every pass (a modal window
// that is about to be shown can be handled this way). The watch ends with `owner` at the
// latest; deleting the returned timer ends it earlier.
QPointer<QTimer> WhenReady(QObject* owner, std::function<bool()> when,
                           std::function<void()> action);

// Presses the buttons of a modal dialog in turn, one each time it is shown.
void PressInTurn(QWidget& dialog, std::vector<QAbstractButton*> buttons);

// Processes events until `done` holds or `ms` milliseconds have passed; returns `done()`.
bool PollUntil(const std::function<bool()>& done, int ms = 5000);

// Runs an event loop for `span`. Unlike PollUntil, a running loop waits for events, and so has
// the idle moments (the dispatcher's aboutToBlock) that the connection window works in.
void RunEventsFor(std::chrono::milliseconds span);

// Handles what is queued now (posted events such as layouts after a resize, zero timers) and
// what that queues in turn, until a pass finds nothing to do; a timer that keeps firing at
// once ends it after `passes` passes. Returns whether the queue ran dry.
bool ProcessPending(int passes = 100);

// Runs the event loop in slices of `slice` until `done` holds; false when the deadline passed
// first.
bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline,
                    std::chrono::milliseconds slice = std::chrono::milliseconds(20));

// The node at a path of indexes: top-level item, then child, grandchild...; null when missing.
QTreeWidgetItem* TreeNode(const QTreeWidget* tree, std::initializer_list<int> path);

} // namespace qttest
