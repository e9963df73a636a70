#pragma once
// Microsecond timer for the RS-485 turn-around: one per program, shared by the port components.
#include <cstdint>

namespace stationlink {

class TMkcTimer {
public:
    TMkcTimer(); // reads the counter frequency; the timer is stopped
    // Starts (flag set, taking the start count now) or stops the timer.
    void Start(bool flag);
    // Microseconds since the start; 0 while stopped.
    std::int64_t Elapsed();

private:
    std::uint8_t running_ = 0;
    std::int64_t frequency_ = 0;
    std::int64_t startCount_ = 0;
    std::int64_t currentCount_ = 0;
};

// The program's one timer.
TMkcTimer& MkcTimer();

} // namespace stationlink
