/*
 * Watches an open port in a thread of its own and has its events handled in the main thread.
 * Execute waits for input, adds the changes that StatusEvents finds between two snapshots, and
 * Forward posts the result through the dispatcher and blocks until it has run. A mutex-guarded
 * state, shared with the posted jobs, carries the stop request and the acknowledgement. EventPump
 * is a dispatcher backed by a queue that its owner empties.
 */
#include "link/Rsthr.h"

#include <chrono>

namespace stationlink {

namespace {

// How often the modem lines and error counters are looked at when their events are watched
// (the driver gives no wake-up for them that can be waited on beside the input).
constexpr int kStatusPollMs = 20;
// These events come from comparing snapshots. If none of them is watched, no snapshot is taken and
// the thread does not poll.
constexpr std::uint32_t kStatusEvents = EV_CTS | EV_DSR | EV_RLSD | EV_RING | EV_BREAK | EV_ERR;

// Only the two end states count: a line that changes and returns between two polls gives no event.
std::uint32_t lineChanges(const platform::ModemLines& was, const platform::ModemLines& now) {
    return (was.cts != now.cts ? EV_CTS : 0) | (was.dsr != now.dsr ? EV_DSR : 0) |
           (was.rlsd != now.rlsd ? EV_RLSD : 0) | (was.ring != now.ring ? EV_RING : 0);
}

std::uint32_t counterChanges(const platform::LineCounters& was, const platform::LineCounters& now) {
    bool errors = was.frame != now.frame || was.overrun != now.overrun ||
                  was.parity != now.parity || was.bufferOverrun != now.bufferOverrun;
    return (errors ? EV_ERR : 0) | (was.brk != now.brk ? EV_BREAK : 0);
}

} // namespace

// The job source holds the queue by shared pointer, so posting stays valid after the pump is gone.
EventDispatcher EventPump::Dispatcher() {
    return [q = queue_](std::function<void()> job) {
        {
            std::lock_guard lock(q->m);
            q->jobs.push_back(std::move(job));
        }
        q->cv.notify_all();
    };
}

// The queue is swapped out and run without the lock, so a job may post another; that one waits for
// the next call.
bool EventPump::PumpPending() {
    std::deque<std::function<void()>> jobs;
    {
        std::lock_guard lock(queue_->m);
        jobs.swap(queue_->jobs);
    }
    for (auto& job : jobs)
        job();
    return !jobs.empty();
}

// The condition is tested between jobs, so jobs left over when it holds stay queued. The time-out
// limits the wait for a job: jobs already queued still run after it has passed.
bool EventPump::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        std::function<void()> job;
        {
            std::unique_lock lock(queue_->m);
            if (!queue_->cv.wait_until(lock, end, [&] { return !queue_->jobs.empty(); }))
                return done();
            job = std::move(queue_->jobs.front());
            queue_->jobs.pop_front();
        }
        job();
    }
    return true;
}

TCommThread485::TCommThread485(platform::SerialPort& port, std::uint32_t eventMask, Handler handler,
                               LostHandler onLost, EventDispatcher dispatch)
    : port_(port), mask_(eventMask), handler_(std::move(handler)), onLost_(std::move(onLost)),
      dispatch_(std::move(dispatch)), waiter_(port) {
    if (mask_ & kStatusEvents) {
        lines_ = port_.modemLines();
        counters_ = port_.lineCounters();
    }
}

TCommThread485::~TCommThread485() {
    Stop();
    WaitFor();
}

// The terminated flag is not reset, so an object serves for one run; a start after Stop would end
// at once.
void TCommThread485::Start() {
    if (!thread_.joinable())
        thread_ = std::thread([this] { Execute(); });
}

// The thread can be blocked in two places, so both are woken: the wait for a job's completion in
// Forward and the wait on the port.
void TCommThread485::Stop() {
    {
        std::lock_guard lock(shared_->m);
        shared_->terminated = true;
    }
    shared_->cv.notify_all();
    waiter_.wake();
}

void TCommThread485::WaitFor() {
    if (thread_.joinable())
        thread_.join();
}

void TCommThread485::Execute() {
    const bool pollStatus = lines_.has_value() || counters_.has_value();
    for (;;) {
        platform::SerialWaiter::Events ev = waiter_.wait(pollStatus ? kStatusPollMs : -1);
        {
            std::lock_guard lock(shared_->m);
            if (shared_->terminated)
                break;
        }
        if (ev.hungUp || ev.failed) {
            // Nothing more will come from this port; tell the main thread once and stop.
            Forward(onLost_);
            break;
        }
        // StatusEvents runs on each pass to keep the snapshots current; changes outside the mask
        // are dropped here.
        std::uint32_t mask = ((ev.input ? EV_RXCHAR : 0) | StatusEvents()) & mask_;
        if (mask != 0)
            Forward([h = handler_, mask] { h(mask); });
    }
    port_.purgeInput();
    port_.purgeOutput();
}

// A snapshot is replaced only after a successful reading, so a change missed by a failed one shows
// up on a later pass.
std::uint32_t TCommThread485::StatusEvents() {
    std::uint32_t mask = 0;
    if (lines_)
        if (auto now = port_.modemLines()) {
            mask |= lineChanges(*lines_, *now);
            lines_ = now;
        }
    if (counters_)
        if (auto now = port_.lineCounters()) {
            mask |= counterChanges(*counters_, *now);
            counters_ = now;
        }
    return mask;
}

// Posts the job and waits until the main thread has run it (or the thread is stopped), so
// that events never pile up faster than the main thread takes them.
void TCommThread485::Forward(std::function<void()> job) {
    if (!job)
        return;
    {
        std::lock_guard lock(shared_->m);
        shared_->handled = false;
    }
    dispatch_([shared = shared_, job = std::move(job)] {
        {
            std::lock_guard lock(shared->m);
            if (shared->terminated)
                return; // the component has closed the port since
        }
        // Runs without the mutex, because a handler that closes the port calls Stop, which locks
        // it. That may also destroy the thread object, so from here on the job touches just the
        // shared state it holds.
        job();
        {
            std::lock_guard lock(shared->m);
            shared->handled = true;
        }
        shared->cv.notify_all();
    });
    std::unique_lock lock(shared_->m);
    shared_->cv.wait(lock, [&] { return shared_->handled || shared_->terminated; });
}

} // namespace stationlink
