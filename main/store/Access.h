#pragma once
// Info's access level, shared by everything that filters the station description.
#include <cstdint>

namespace info {

// 1 = user level (every start), 0 = developer level; switched by Alt+F2, never stored.
extern std::uint8_t AccessLevel;

// True at the user level, where items not marked visible to users are left out.
// Any value other than 0 counts as user level, so an unexpected value hides rather than shows.
inline bool IsUserLevel() {
    return AccessLevel != 0;
}

} // namespace info
