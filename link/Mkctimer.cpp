/*
 * Measures elapsed microseconds on the steady clock through one shared object: Start stores the
 * counter, and Elapsed converts the ticks since then by the frequency taken at construction.
 */
#include "link/Mkctimer.h"

#include <chrono>

namespace stationlink {

namespace {

using Counter = std::chrono::steady_clock;

std::int64_t readCounter() {
    return Counter::now().time_since_epoch().count();
}

} // namespace

TMkcTimer::TMkcTimer() : frequency_(Counter::period::den / Counter::period::num) {}

void TMkcTimer::Start(bool flag) {
    running_ = flag ? 1 : 0;
    if (running_)
        startCount_ = readCounter();
}

std::int64_t TMkcTimer::Elapsed() {
    currentCount_ = readCounter();
    if (!running_)
        return 0;
    // Split so that a nanosecond counter cannot overflow the product.
    std::int64_t ticks = currentCount_ - startCount_;
    // At 1000000000 ticks a second, 2500000000 ticks become 2000000 + 500000 microseconds.
    return ticks / frequency_ * 1'000'000 + ticks % frequency_ * 1'000'000 / frequency_;
}

TMkcTimer& MkcTimer() {
    static TMkcTimer timer;
    return timer;
}

} // namespace stationlink
