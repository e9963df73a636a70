/*
 * Changes the command queue: additions go to the end, so index 0 is the oldest.
 */
#include "link/Com_mek.h"

#include "link/LinkState.h"

namespace stationlink {

void tCollectionCmd::Add(std::uint8_t kind, std::uint8_t param, std::uint8_t answer,
                         std::uint16_t value) {
    // The struct lists value before answer, unlike the parameters.
    items_.push_back({kind, param, value, answer});
}

void tCollectionCmd::AddOnce(std::uint8_t kind, std::uint8_t param, std::uint8_t answer,
                             std::uint16_t value) {
    items_.push_back({kind, param, value, answer, true});
}

void tCollectionCmd::DeleteFirst() {
    if (!items_.empty())
        items_.erase(items_.begin());
    link_.retries = 0;
}

// Returns how many went; the retry counter stays, even if the head goes.
std::size_t tCollectionCmd::Remove(std::uint8_t kind, std::uint8_t param) {
    return std::erase_if(
        items_, [&](const QueuedCommand& c) { return c.kind == kind && c.param == param; });
}

} // namespace stationlink
