#pragma once
// A description with events in every group of the event choice, two of them hidden from users.
#include <string>

namespace seldata {

// Parameters in list order: 1 (group 1) and 2 (group 9) are no events; events 3 (group 3),
// 4 and 5 (group 4), 6 (group 5), 7 (group 6), 8 (group 7), 9 (group 8); hidden at the user
// level: 10 (group 6) and 11 (group 4).
std::string Description();

constexpr int kVisibleEvents = 7;
constexpr int kAllEvents = 9;

} // namespace seldata
