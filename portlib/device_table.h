#pragma once
// The instrument table: time-outs, channels, command rules and error texts per device type.
// Constant data; any thread may read it. Texts are UTF-8.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kvint {

// Request kind (0 no data, 1 data required, 2 data optional) and answer kind
// (0 acknowledgement, 1 data from the addressed device, 2 data from any address).
struct CommandKinds {
    std::uint8_t request = 0;
    std::uint8_t answer = 0;
};

struct CommandSet {
    std::array<bool, 256> accepted{};
    std::array<CommandKinds, 256> kinds{};
};

struct KnownError {
    std::uint8_t number = 0;
    std::string_view text;
};

struct TDeviceInfo {
    std::uint16_t TypeCode = 0;
    std::string_view Name;
    std::uint16_t TimeoutMs = 0;
    std::uint16_t ChannelCount = 0;
    std::uint16_t Span = 0;
    std::string_view ChannelGroups;
    const CommandSet* Commands = nullptr; // null: accepts no command
    std::span<const KnownError> KnownErrors;

    bool Accepts(std::uint8_t command) const;
    // Meaningful only for an accepted command.
    CommandKinds KindsOf(std::uint8_t command) const;
    std::optional<std::string_view> ErrorText(std::uint8_t number) const;
};

std::span<const TDeviceInfo> DeviceTable();

// 0 and a copy of the first row with that type; -17 and an empty row otherwise.
int FindDeviceByType(std::uint16_t type, TDeviceInfo& row);
// The same by exact, case-sensitive name.
int FindDeviceByName(std::string_view name, TDeviceInfo& row);

// Every row's name followed by ";", in table order.
std::string AllDevicesNames();

} // namespace kvint
