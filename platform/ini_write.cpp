/*
 * Edits ini text line by line instead of rebuilding it from parsed values, so comments, blank
 * lines and repeated sections survive. IniText splits the text into lines with their endings, set
 * and removeSection change that list, and text joins it again. The helpers recognise headers and
 * keys by the same rules as IniFile, and must keep doing so, or a value would be written where the
 * reader does not look. writeIniString runs the whole path: read and convert, set one value,
 * convert back, replace the file.
 */
#include "platform/ini_write.h"

#include "platform/codec.h"
#include "platform/file.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace platform {
namespace {

// The section name of a header line "[name]".
std::optional<std::string_view> sectionName(std::string_view line) {
    line = trim(line);
    const std::size_t close = line.find(']');
    // A line with '[' but no ']' is no header, so it does not end a section; the reader takes it
    // for a key line too.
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
    // Without '=' the whole line is the name, so a bare "key" line matches and set turns it into
    // "key=value".
    return equalsNoCase(trim(line.substr(0, line.find('='))), trim(key));
}

// The value as the line holds it: one the reader would trim or unquote goes inside double
// quotes, so that it reads back as given.
std::string storedValue(std::string_view value) {
    // The reader strips one pair of quotes, so a value that already has a pair needs a second: "a"
    // with its quotes is stored as ""a"" and reads back with one pair. A lone quote character
    // needs none.
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    if (quoted || trim(value) != value)
        return "\"" + std::string(value) + "\"";
    return std::string(value);
}

} // namespace

IniText::IniText(std::string_view text) {
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view body = text.substr(0, nl);
        std::string end = nl == text.npos ? "" : "\n";
        // The '\r' belongs to the ending only when a '\n' follows; otherwise it stays in the body.
        // Either way text() gives back exactly what was split.
        if (!end.empty() && !body.empty() && body.back() == '\r') {
            body.remove_suffix(1);
            end = "\r\n";
        }
        lines_.push_back({std::string(body), std::move(end)});
        text.remove_prefix(nl == text.npos ? text.size() : nl + 1);
    }
}

std::string IniText::eol() const {
    for (const Line& l : lines_) {
        if (!l.end.empty())
            return l.end;
    }
    // Reached for an empty text or a single line without an ending.
    return "\r\n";
}

void IniText::set(std::string_view section, std::string_view key, std::string_view value) {
    std::string entry = std::string(trim(key)) + "=" + storedValue(value);
    const std::string ending = eol();
    std::size_t i = 0;
    while (i < lines_.size() && !isSection(lines_[i].text, section))
        ++i;
    if (i == lines_.size()) {
        // A last line without an ending gets one first, or the new header would be joined to it.
        if (!lines_.empty() && lines_.back().end.empty())
            lines_.back().end = ending;
        lines_.push_back({"[" + std::string(trim(section)) + "]", ending});
        lines_.push_back({std::move(entry), ending});
        return;
    }
    // Starting at the header puts the first key of an empty section right below it. Blank lines do
    // not move the mark, so in "[A]", "x=1", "", "[B]" a new key goes after "x=1" and the blank
    // line still separates the sections.
    std::size_t lastFilled = i;
    for (std::size_t j = i + 1; j < lines_.size() && !sectionName(lines_[j].text); ++j) {
        if (isKey(lines_[j].text, key)) {
            // Only the text is replaced, so the line keeps its own ending; the key takes the
            // caller's spelling.
            lines_[j].text = std::move(entry);
            return;
        }
        if (!trim(lines_[j].text).empty())
            lastFilled = j;
    }
    if (lines_[lastFilled].end.empty())
        lines_[lastFilled].end = ending;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastFilled) + 1,
                  {std::move(entry), ending});
}

void IniText::removeSection(std::string_view section) {
    std::vector<Line> kept;
    bool inside = false;
    for (Line& line : lines_) {
        // Decided afresh at each header, so every repeat of the section goes, while lines before
        // the first header stay.
        if (sectionName(line.text))
            inside = isSection(line.text, section);
        if (!inside)
            kept.push_back(std::move(line));
    }
    lines_ = std::move(kept);
}

std::string IniText::text() const {
    std::size_t size = 0;
    for (const Line& l : lines_)
        size += l.text.size() + l.end.size();
    std::string out;
    out.reserve(size);
    for (const Line& l : lines_)
        out.append(l.text).append(l.end);
    return out;
}

std::string setIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value) {
    IniText ini(text);
    ini.set(section, key, value);
    return ini.text();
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
        // When nothing more is found, `hit - pos` is larger than the rest and substr stops at the
        // end of the text, so the tail is converted before the return.
        appendCp1251(out, utf8Text.substr(pos, hit - pos));
        if (hit == std::string_view::npos)
            return out;
        out += '\x98';
        pos = hit + kReplacement.size();
    }
}

bool writeIniText(const std::filesystem::path& file, std::string_view utf8Text) {
    ReplacingFile out;
    // Each step runs only if the one before succeeded; after a failure the destructor of `out`
    // removes the unfinished file.
    return out.open(file) && out.write(fileBytes(utf8Text)) && out.commit();
}

bool writeIniString(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, std::string_view value) {
    return writeIniText(file, setIniValue(readIniText(file), section, key, value));
}

} // namespace platform
