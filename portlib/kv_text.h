#pragma once
// Number reading and text helpers of the library; texts are bytes, the syntax is ASCII.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvint {

// Optional leading blanks, optional sign, then decimal digits or hexadecimal digits after
// "$", "x", "X", "0x" or "0X"; nothing may follow and the value must fit in 32 bits signed.
std::optional<std::int32_t> readInteger(std::string_view text);

// Optional leading blanks, optional sign, digits with an optional "." and fraction, optional
// exponent; nothing may follow. Independent of the locale.
std::optional<double> ReadReal(std::string_view text);

// Replaces the first occurrence again and again, each time from the beginning, so a
// replacement may take part in a later match ("aab", "ab" -> "b" gives "b"). A replacement
// that contains the search text is put in once per occurrence instead. A replacement that
// keeps making new matches stops once the text is longer than both growthLimit and what one
// replacement of every occurrence of the source could give, so the call always ends.
std::string Split(std::string_view source, std::string_view search, std::string_view replacement,
                  std::size_t growthLimit = 65535);

// Lines of a text as a string list takes them: a break is CR, LF or CR LF, and a break at
// the very end adds no empty line.
std::vector<std::string> TextLines(std::string_view text);

} // namespace kvint
