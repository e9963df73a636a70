/*
 * Stores a received frame, cut to kFrameCapacity, and returns the registered window only if its
 * kind matches.
 */
#include "link/LinkState.h"

#include <algorithm>

namespace stationlink {

void LinkState::SetFrame(std::span<const std::uint8_t> bytes) {
    frame.assign(bytes.begin(), bytes.begin() + std::min(bytes.size(), kFrameCapacity));
}

DeviceWindow* LinkState::WindowOf(WindowKind kind) const {
    return window && window->Kind() == kind ? window : nullptr;
}

} // namespace stationlink
