#pragma once
// Port set-up of the link programs: the ports that Kvint lists and the settings of the ini
// file's section "port", applied to each other; and the writing back of changed settings.
#include "link/Rs.h"
#include "platform/ini.h"
#include "portlib/kvint.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace stationlink {

inline constexpr char kPortSection[] = "port";
inline constexpr char kErrorCaption[] = "ВНИМАНИЕ! ОШИБКА!";
inline constexpr char kNoPortsText[] = "Не найдено ни одного СОМ-порта!";

// Where the programs differ.
struct PortSetupRules {
    std::string iniErrorText;
    std::int32_t increaseDefault = 1;
    // A configured port that is not listed becomes the first listed port with its blanks
    // trimmed (else as listed).
    bool trimReplacement = false;
};

PortSetupRules MekPortSetupRules();
PortSetupRules PlimoPortSetupRules();

// "<program name>.INI" beside the program, found without regard to case.
std::filesystem::path IniPathFor(const std::filesystem::path& programPath);

// The ports that Kvint finds, one item per port; empty when the search failed or found none.
std::vector<std::string> SearchPorts(const kvint::Api& kvint);

// A value of the section "port" outside its range: the key, the value as written, the range
// and what is used in its place.
struct RefusedSetting {
    std::string key;
    std::string value;
    std::string range;
    std::string used;
};

// The port settings as the connection window shows and uses them.
struct PortSettings {
    std::vector<std::string> ports; // items of the port combo
    int portIndex = 0;              // the item the combo shows
    std::string deviceName;
    int rtsIndex = 1; // item of the RTS combo, -1 for none
    TSend rtsSend = crHigh;
    bool is485 = true;
    std::uint8_t increase = 1;
    std::vector<RefusedSetting> refused; // to be said before the link starts
};

// "COM1" to "COM256", in any case.
bool IsPortName(std::string_view name);

// Section "port" applied to the listed ports (not empty); nullopt without that section.
std::optional<PortSettings> ReadPortSettings(const platform::IniFile& ini,
                                             std::vector<std::string> ports,
                                             const PortSetupRules& rules);

// The box that names the refused values of the ini file `iniName` (caption kErrorCaption,
// warning icon); the program goes on with the values used instead.
std::string RefusedSettingsText(std::string_view iniName,
                                const std::vector<RefusedSetting>& refused);

// The outcome of the whole set-up: settings, or the error text to show (the caption is
// kErrorCaption, with the error icon).
using PortSetupResult = std::variant<PortSettings, std::string>;
PortSetupResult SetupPort(const kvint::Api& kvint, const std::filesystem::path& iniPath,
                          const PortSetupRules& rules);

// The box shown when the port `name` could not be opened or refused its line settings: the
// port, its device and the reason, and what the operator can do about it (caption
// kErrorCaption, error icon).
std::string PortOpenErrorText(std::string_view name, platform::SerialError error);

// The box shown when the open port `name` failed under a running link (the device unplugged,
// the port gone): a read or a write that failed with errno `sysError`. `keptFile`, when not
// empty, is the station file that holds the blocks received before the failure (caption
// kErrorCaption, error icon).
std::string LineBrokenText(std::string_view name, bool writing, int sysError,
                           const std::filesystem::path& keptFile);

// The RTS level for an item of the RTS combo: "Низкий" (0) is crLow, anything else crHigh.
TSend RtsLevel(int rtsIndex);

// Writes the chosen port, RTS item and interface back ("increase" stays as it is). False, and
// nothing written, when the file has no section "port". A write that fails leaves the file as
// it was and, as ever with these settings, goes unreported.
bool WritePortSettings(const std::filesystem::path& iniPath, std::string_view name, int rtsIndex,
                       bool rs485);

} // namespace stationlink
