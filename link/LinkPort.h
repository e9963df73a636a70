#pragma once
// What the link needs of the serial line: drop buffered bytes, write a request.
#include <cstdint>
#include <span>

namespace stationlink {

class LinkPort {
public:
    virtual ~LinkPort() = default;
    virtual void Purge(bool input, bool output) = 0;
    // False when the bytes could not be handed to the line.
    virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
};

} // namespace stationlink
