#pragma once
// Writes one value into a Windows-style ini file and keeps every other line as it was.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The UTF-8 ini text with `key` of `section` set to `value` ("key=value"). Names compare
// without case, as the reader (platform/ini.h) compares them: the first key of that name in the
// first section of that name is rewritten; a missing key is added after the last line of its
// section, a missing section at the end. New lines take the text's own line ending.
std::string setIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value);

// The same on a Windows-1251 file (created when missing). The file is replaced only once the
// new text has been written whole beside it; false when that failed.
bool writeIniString(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, std::string_view value);

} // namespace platform
