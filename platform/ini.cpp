/*
 * Parses ini text once into a table and answers every read from it. load converts the file to
 * UTF-8 and passes it to fromText, which stores sections and keys under upper-cased names; find
 * and value fold the asked names the same way, so both sides must change together. Values keep
 * their quotes in the table and lose them in value, on which readString and readInteger build.
 */
#include "platform/ini.h"

#include "platform/codec.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>

namespace platform {
namespace {

// A value wholly enclosed in matching single or double quotes is given without them.
std::string_view unquote(std::string_view v) {
    // The length test keeps a lone quote character from counting as both ends of a pair.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Magnitude of the digits in the given base, or nullopt when empty, not digits, or above limit.
std::optional<std::uint64_t> magnitude(std::string_view digits, int base, std::uint64_t limit) {
    std::uint64_t v = 0;
    const char* last = digits.data() + digits.size();
    auto [end, ec] = std::from_chars(digits.data(), last, v, base);
    // from_chars accepts no sign for an unsigned type and stops at the first foreign character, so
    // "12x" fails the end test and "+-5" fails once its plus is gone.
    if (digits.empty() || ec != std::errc() || end != last || v > limit)
        return std::nullopt;
    return v;
}

} // namespace

std::optional<std::int32_t> parseIniInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '$') {
        auto v = magnitude(text.substr(1), 16, 0xFFFFFFFFu);
        if (!v)
            return std::nullopt;
        // The sign is applied in unsigned arithmetic and the low 32 bits are kept: "-$1" gives -1
        // and "-$FFFFFFFF" gives 1.
        auto bits = static_cast<std::uint32_t>(negative ? 0u - *v : *v);
        return static_cast<std::int32_t>(bits);
    }
    // The sign already taken off is put back, so "-0x10" is parsed again as "-$10" and gives -16.
    // A bare "0x" goes on to the decimal branch, which refuses it at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return parseIniInteger(std::string(negative ? "-$" : "$") + std::string(text.substr(2)));
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 31 : std::numeric_limits<std::int32_t>::max();
    auto v = magnitude(text, 10, limit);
    if (!v)
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(*v)
                                              : static_cast<std::int64_t>(*v));
}

IniFile IniFile::fromText(std::string_view utf8Text) {
    IniFile ini;
    Section* current = nullptr; // null before the first section and inside a repeated one
    while (!utf8Text.empty()) {
        std::size_t end = utf8Text.find('\n');
        std::string_view line = trim(utf8Text.substr(0, end));
        utf8Text.remove_prefix(end == std::string_view::npos ? utf8Text.size() : end + 1);
        if (line.empty() || line.front() == ';')
            continue;
        if (std::size_t close = line.find(']'); line.front() == '[' && close != line.npos) {
            std::string name = upperUtf8(trim(line.substr(1, close - 1)));
            // The size before the addition is the new section's slot. Growing the vector may move
            // the sections, but `current` is set anew at that same moment, so it never points at
            // an old place.
            auto [it, added] = ini.index_.emplace(name, ini.sections_.size());
            current = added ? &ini.sections_.emplace_back() : nullptr;
            continue;
        }
        if (!current)
            continue;
        std::size_t eq = line.find('=');
        std::string key = upperUtf8(trim(line.substr(0, eq)));
        std::string_view value = eq == line.npos ? std::string_view() : trim(line.substr(eq + 1));
        // emplace leaves an existing key alone, which makes the first one win. A line without '='
        // becomes a key with an empty value.
        current->values.emplace(std::move(key), std::string(value));
    }
    return ini;
}

IniFile IniFile::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return fromText(cp1251ToUtf8(bytes));
}

const IniFile::Section* IniFile::find(std::string_view section) const {
    auto it = index_.find(upperUtf8(trim(section)));
    return it == index_.end() ? nullptr : &sections_[it->second];
}

bool IniFile::sectionExists(std::string_view section) const {
    return find(section) != nullptr;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const Section* s = find(section);
    if (!s)
        return std::nullopt;
    auto it = s->values.find(upperUtf8(trim(key)));
    if (it == s->values.end())
        return std::nullopt;
    return std::string(unquote(it->second));
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    auto v = value(section, key);
    return v ? *v : std::string(def);
}

std::int32_t IniFile::readInteger(std::string_view section, std::string_view key,
                                  std::int32_t def) const {
    auto v = value(section, key);
    if (!v)
        return def;
    // An empty value ("key=") is no integer and gives the default, whereas readString returns it
    // as empty text.
    return parseIniInteger(*v).value_or(def);
}

} // namespace platform
