#pragma once
// Writes one value into a Windows-style ini file and keeps every other line as it was.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An ini text as lines, for several changes in a row; every line not changed stays as it was.
class IniText {
public:
    explicit IniText(std::string_view utf8Text);
    // As setIniValue.
    void set(std::string_view section, std::string_view key, std::string_view value);
    // Removes the sections of that name (names compare without case), each with every line up
    // to the next section header.
    void removeSection(std::string_view section);
    std::string text() const;

private:
    struct Line {
        std::string text;
        std::string end; // "\r\n", "\n" or "" for a last line without one
    };
    // The text's own line ending, for new lines.
    std::string eol() const;
    std::vector<Line> lines_;
};

// The UTF-8 ini text with `key` of `section` set to `value` ("key=value"). Names compare
// without case, as the reader (platform/ini.h) compares them: the first key of that name in the
// first section of that name is rewritten; a missing key is added after the last line of its
// section, a missing section at the end. New lines take the text's own line ending. A value
// with blanks at its ends or wholly in matching quotes is written inside double quotes, so that
// the reader gives it back as it was.
std::string setIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value);

// The UTF-8 text of a Windows-1251 file; empty when the file is missing or unreadable.
std::string readIniText(const std::filesystem::path& file);

// Replaces the file with the UTF-8 text written as Windows-1251, only once it has been written
// whole beside it; false when that failed (the old file then stays as it was). U+FFFD, which
// readIniText makes of the unassigned byte 0x98, is written as that byte.
bool writeIniText(const std::filesystem::path& file, std::string_view utf8Text);

// setIniValue on a Windows-1251 file (created when missing). The file is replaced only once the
// new text has been written whole beside it; false when that failed.
bool writeIniString(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, std::string_view value);

} // namespace platform
