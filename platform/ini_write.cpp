#include "platform/ini_write.h"

#include "platform/codec.h"
#include "platform/file.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace platform {
namespace {

struct Line {
    std::string text;
    std::string end; // "\r\n", "\n" or "" for a last line without one
};

std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view body = text.substr(0, nl);
        std::string end = nl == text.npos ? "" : "\n";
        if (!end.empty() && !body.empty() && body.back() == '\r') {
            body.remove_suffix(1);
            end = "\r\n";
        }
        lines.push_back({std::string(body), end});
        text.remove_prefix(nl == text.npos ? text.size() : nl + 1);
    }
    return lines;
}

// The section name of a header line "[name]".
std::optional<std::string_view> sectionName(std::string_view line) {
    line = trim(line);
    const std::size_t close = line.find(']');
    if (line.empty() || line.front() != '[' || close == line.npos)
        return std::nullopt;
    return trim(line.substr(1, close - 1));
}

bool isSection(std::string_view line, std::string_view section) {
    const std::optional<std::string_view> name = sectionName(line);
    return name && equalsNoCase(*name, trim(section));
}

bool isKey(std::string_view line, std::string_view key) {
    line = trim(line);
    if (line.empty() || line.front() == ';')
        return false;
    return equalsNoCase(trim(line.substr(0, line.find('='))), trim(key));
}

std::string lineEnding(const std::vector<Line>& lines) {
    for (const Line& l : lines)
        if (!l.end.empty())
            return l.end;
    return "\r\n";
}

std::string join(const std::vector<Line>& lines) {
    std::string out;
    for (const Line& l : lines)
        out += l.text + l.end;
    return out;
}

// The value as the line holds it: one the reader would trim or unquote goes inside double
// quotes, so that it reads back as given.
std::string storedValue(std::string_view value) {
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    if (quoted || trim(value) != value)
        return "\"" + std::string(value) + "\"";
    return std::string(value);
}

} // namespace

std::string setIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value) {
    std::vector<Line> lines = splitLines(text);
    const std::string eol = lineEnding(lines);
    const std::string entry = std::string(trim(key)) + "=" + storedValue(value);
    std::size_t i = 0;
    while (i < lines.size() && !isSection(lines[i].text, section))
        ++i;
    if (i == lines.size()) {
        if (!lines.empty() && lines.back().end.empty())
            lines.back().end = eol;
        lines.push_back({"[" + std::string(trim(section)) + "]", eol});
        lines.push_back({entry, eol});
        return join(lines);
    }
    std::size_t lastFilled = i;
    for (std::size_t j = i + 1; j < lines.size() && !sectionName(lines[j].text); ++j) {
        if (isKey(lines[j].text, key)) {
            lines[j].text = entry;
            return join(lines);
        }
        if (!trim(lines[j].text).empty())
            lastFilled = j;
    }
    if (lines[lastFilled].end.empty())
        lines[lastFilled].end = eol;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastFilled) + 1, {entry, eol});
    return join(lines);
}

std::string removeIniSection(std::string_view text, std::string_view section) {
    std::vector<Line> kept;
    bool inside = false;
    for (Line& line : splitLines(text)) {
        if (sectionName(line.text))
            inside = isSection(line.text, section);
        if (!inside)
            kept.push_back(std::move(line));
    }
    return join(kept);
}

std::string readIniText(const std::filesystem::path& file) {
    std::string old;
    if (std::ifstream in(file, std::ios::binary); in)
        old.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return cp1251ToUtf8(old);
}

// U+FFFD is what the reader makes of the one byte Windows-1251 leaves unassigned (0x98): it goes
// back as that byte, so that the lines a rewrite does not change stay as they were.
std::string fileBytes(std::string_view utf8Text) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    for (std::size_t pos = 0;;) {
        const std::size_t hit = utf8Text.find(kReplacement, pos);
        appendCp1251(out, utf8Text.substr(pos, hit - pos));
        if (hit == std::string_view::npos)
            return out;
        out += '\x98';
        pos = hit + kReplacement.size();
    }
}

bool writeIniText(const std::filesystem::path& file, std::string_view utf8Text) {
    ReplacingFile out;
    return out.open(file) && out.write(fileBytes(utf8Text)) && out.commit();
}

bool writeIniString(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, std::string_view value) {
    return writeIniText(file, setIniValue(readIniText(file), section, key, value));
}

} // namespace platform
