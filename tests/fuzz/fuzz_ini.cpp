// The ini reader and the text codec on arbitrary bytes: the programs' ini files and the station
// description arrive as Windows-1251 files that anyone may have edited.
#include "platform/codec.h"
#include "platform/ini.h"
#include "tests/fuzz/fuzz_input.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Every lookup agrees with the others for names taken from the text itself.
void CheckLookups(const platform::IniFile& ini, std::string_view text) {
    std::string_view section;
    for (std::string_view line : Lines(text)) {
        line = Trim(line);
        if (line.starts_with('[')) {
            section = Trim(line.substr(1, line.find(']') - 1));
            ini.sectionExists(section);
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = Trim(line.substr(0, eq));
        const std::optional<std::string> value = ini.value(section, key);
        const std::string got = ini.readString(section, key, "\x01");
        fuzz::expect(value ? got == *value : got == "\x01", "readString differs from value");
        const std::int32_t number = ini.readInteger(section, key, 12345);
        const std::optional<std::int32_t> parsed =
            value ? platform::parseIniInteger(*value) : std::nullopt;
        fuzz::expect(number == parsed.value_or(12345), "readInteger differs from parsing");
        if (value)
            fuzz::expect(ini.sectionExists(section), "a key of a section that does not exist");
    }
}

// A number read back from its own decimal text is the same number.
void CheckInteger(std::string_view text) {
    const std::optional<std::int32_t> v = platform::parseIniInteger(text);
    if (v)
        fuzz::expect(platform::parseIniInteger(std::to_string(*v)) == v, "integer round trip");
}

void CheckCodec(std::string_view bytes) {
    const std::string utf8 = platform::cp1251ToUtf8(bytes);
    // Every byte but 0x98 has a character, and the way back gives the byte again.
    std::string expected(bytes);
    for (char& c : expected) {
        if (static_cast<unsigned char>(c) == 0x98)
            c = '?';
    }
    fuzz::expect(platform::utf8ToCp1251(utf8) == expected, "codec round trip");
    const std::string upper = platform::upperUtf8(utf8);
    fuzz::expect(platform::equalsNoCase(upper, utf8), "upper case differs without case");
    // Broken UTF-8 must not upset the helpers either.
    platform::upperUtf8(bytes);
    platform::equalsNoCase(bytes, utf8);
    platform::utf8ToCp1251(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text({data, size});
    CheckCodec(bytes);
    const std::string utf8 = platform::cp1251ToUtf8(bytes);
    CheckLookups(platform::IniFile::fromText(utf8), utf8);
    CheckLookups(platform::IniFile::fromText(bytes), bytes);
    for (std::string_view line : Lines(bytes)) {
        const auto eq = line.find('=');
        CheckInteger(eq == std::string_view::npos ? line : line.substr(eq + 1));
    }
    return 0;
}
