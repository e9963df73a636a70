#include "link/Com_mek.h"

#include "link/LinkState.h"

namespace stationlink {

void tCollectionCmd::Add(std::uint8_t kind, std::uint8_t param, std::uint8_t answer,
                         std::uint16_t value) {
    items_.push_back({kind, param, value, answer});
}

void tCollectionCmd::DeleteFirst() {
    if (!items_.empty())
        items_.erase(items_.begin());
    link_.retries = 0;
}

} // namespace stationlink
