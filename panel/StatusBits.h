#pragma once
// The status lights of the mode pages: groups of eight buttons, each group showing one status
// byte of a parameter answer (a set bit lights its button). The converter's groups FC1..FC4
// stand on the mode-2 page, the station's SU1..SU10 on the mode-4 page. Only the groups of the
// shown page are live; each is redrawn when its byte changes.
#include "panel/Answers.h"
#include "panel/PanelState.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <string_view>

namespace panel {

struct StatusGroupLayout {
    std::string_view name;                // FC1, SU1, ...
    std::string_view caption;             // the group box's title
    std::array<std::string_view, 8> bits; // button captions for bits 0..7
};

// Bytes 31..34 of a mode-2 answer.
std::span<const StatusGroupLayout> ConverterGroups();
// Bytes 6..15 of a mode-4 answer.
std::span<const StatusGroupLayout> StationGroups();

// Which page's groups are live.
enum class StatusPage : std::uint8_t { None, Converter, Station };

// No status byte has this value, so a group whose cache holds it is redrawn by the next answer.
inline constexpr std::uint16_t kNoStatus = 0x100;

class StatusLights {
public:
    // The page's groups become the live ones, and every group is redrawn from the next answer.
    void Show(StatusPage page);
    // Group i takes byte firstByte + i of the answer, when the answer carries it.
    void ShowStatusBits(Frame frame, std::size_t firstByte);

    StatusPage Page() const { return page_; }
    std::span<const StatusGroupLayout> StatusGroups() const;
    bool Lit(std::size_t group, int bit) const { return lit_.at(group).test(bit); }
    // How often group i was redrawn since the page was shown.
    unsigned Redraws(std::size_t group) const { return redraws_.at(group); }
    // Counts every redraw, so that a view knows when to look; a group's stamp is the count at
    // its own last redraw.
    unsigned Revision() const { return revision_; }
    unsigned Stamp(std::size_t group) const { return stamps_.at(group); }

    // The byte last shown per group; kNoStatus until the first answer after a show.
    std::array<std::uint16_t, kStatusCacheSize> StatusCache{};

private:
    StatusPage page_ = StatusPage::None;
    std::array<std::bitset<8>, kStatusCacheSize> lit_{};
    std::array<unsigned, kStatusCacheSize> redraws_{};
    std::array<unsigned, kStatusCacheSize> stamps_{};
    unsigned revision_ = 0;
};

} // namespace panel
