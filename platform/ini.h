#pragma once
// Read-only Windows-style ini files: the station description and the programs' own settings.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// Integer text as the original run-time library reads it: optional sign, then decimal digits,
// "$" + hex digits or "0x"/"0X" + hex digits. Decimal must fit 32 signed bits; hex may use all
// 32 bits and wraps ("$FFFFFFFF" is -1). Anything else is nullopt.
std::optional<std::int32_t> parseIniInteger(std::string_view text);

// Sections and keys compare without case (Latin and Cyrillic); names and values are trimmed;
// the first section of a name and the first key of a name in it win, later repeats are ignored.
// A value enclosed in a pair of double quotes loses them, as the Windows reader does.
class IniFile {
public:
    IniFile() = default;

    // Parses UTF-8 text.
    static IniFile fromText(std::string_view utf8Text);
    // Reads a Windows-1251 file; a missing or unreadable file reads as empty.
    static IniFile load(const std::filesystem::path& file);

    bool sectionExists(std::string_view section) const;
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    // The default also for a key whose text is no integer.
    std::int32_t readInteger(std::string_view section, std::string_view key,
                             std::int32_t def) const;

private:
    struct Section {
        std::unordered_map<std::string, std::string> values; // upper-cased key -> value
    };
    const Section* find(std::string_view section) const;

    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> index_; // upper-cased name -> sections_ slot
};

} // namespace platform
