#pragma once
// Windows-1251 <-> UTF-8 at the file and library boundaries, and the few text helpers every
// module shares. Inside the programs text is UTF-8.
#include <string>
#include <string_view>

namespace platform {

// Every Windows-1251 byte has a mapping except 0x98, which becomes U+FFFD.
std::string cp1251ToUtf8(std::string_view bytes);

// Characters with no Windows-1251 form become '?'.
std::string utf8ToCp1251(std::string_view text);
// The same, appended to `out`.
void appendCp1251(std::string& out, std::string_view text);

// Upper-cases Latin and Cyrillic letters (Ё included) of a UTF-8 text; other characters stay.
std::string upperUtf8(std::string_view text);

// Case-blind equality of two UTF-8 texts, Latin and Cyrillic alike.
bool equalsNoCase(std::string_view a, std::string_view b);

// The text without the blanks and control characters (every byte up to the blank) at its ends:
// the one trim of the programs, for stored texts, ini lines, port names and table texts alike.
std::string_view trim(std::string_view text);

} // namespace platform
