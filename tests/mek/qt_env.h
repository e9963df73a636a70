#pragma once
// The Qt side of the connection-window tests of Mek and the reader: one application object per
// test program, and an event loop run until a condition holds.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace linktest {

// The test program's application; the windows' own closing ends no loop but the one they
// close.
inline void EnsureApp() {
    static int argc = 1;
    static char name[] = "link_window_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        a->setQuitOnLastWindowClosed(false);
        return a;
    }();
    (void)app;
}

// Runs the event loop for `span`: a running loop waits for events, and so has idle moments.
inline void RunEventsFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(span.count()), &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop in slices of `slice` until `done` holds; false when the deadline passed
// first.
inline bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline,
                           std::chrono::milliseconds slice = std::chrono::milliseconds(20)) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > deadline.count())
            return false;
        RunEventsFor(slice);
    }
    return true;
}

} // namespace linktest
