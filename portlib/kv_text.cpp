/*
 * Parses integers and reals from byte text, and replaces and splits text, with no state kept
 * between calls. Both number readers skip leading spaces, handle the sign, and let std::from_chars
 * convert what remains; bad syntax and out-of-range values alike come back as nullopt. The
 * replacement loop edits its own copy of the source under a length bound computed beforehand.
 */
#include "portlib/kv_text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace kvint {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Counts spaces only, so a leading tab stays in the text and makes the number readers fail.
std::size_t skipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    return i;
}

// Strips a hexadecimal prefix; returns the base the rest is written in.
int takeBase(std::string_view& digits) {
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (digits.starts_with(prefix)) {
            digits.remove_prefix(prefix.size());
            return 16;
        }
    }
    return 10;
}

// The longest text that replacing every occurrence of the source once could give.
std::size_t onePassLength(std::string_view source, std::string_view search,
                          std::string_view replacement) {
    // Zero when the replacement is not longer, since the unsigned subtraction would wrap. The
    // search text must not be empty because its size is a divisor. Source 10, search 2,
    // replacement 5 gives 10 + 5 * 3 = 25.
    const std::size_t growth =
        replacement.size() > search.size() ? replacement.size() - search.size() : 0;
    return source.size() + source.size() / search.size() * growth;
}

} // namespace

std::optional<std::int32_t> readInteger(std::string_view text) {
    text.remove_prefix(skipBlanks(text));
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const int base = takeBase(text);
    if (text.empty() || text[0] == '+' || text[0] == '-') {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    // The negative side reaches one further: "-2147483648" passes, "2147483648" does not.
    // Hexadecimal is a magnitude too, so "$FFFFFFFF" is rejected, not read as -1.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    if (magnitude > static_cast<std::uint64_t>(limit)) {
        return std::nullopt;
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::optional<double> ReadReal(std::string_view text) {
    text.remove_prefix(skipBlanks(text));
    // Gets the checked characters without a leading "+", which from_chars would refuse. Scanning
    // by hand also keeps out "inf" and "nan", which from_chars would accept.
    std::string clean;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') {
            clean += '-';
        }
        ++i;
    }
    // Counts digits on both sides of the point, so "5." and ".5" pass but "." fails.
    std::size_t mantissaDigits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++mantissaDigits) {
        clean += text[i];
    }
    if (i < text.size() && text[i] == '.') {
        clean += text[i++];
        for (; i < text.size() && isDigit(text[i]); ++i, ++mantissaDigits) {
            clean += text[i];
        }
    }
    if (mantissaDigits == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        clean += text[i++];
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            clean += text[i++];
        }
        const std::size_t start = i;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            clean += text[i];
        }
        if (i == start) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    double value = 0.0;
    auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    // Well-formed text can still fail here: "1e999" is out of range for a double.
    if (ec != std::errc{} || end != clean.data() + clean.size()) {
        return std::nullopt;
    }
    return value;
}

std::string Split(std::string_view source, std::string_view search, std::string_view replacement,
                  std::size_t growthLimit) {
    std::string result(source);
    if (search.empty() || search == replacement) {
        return result;
    }
    // Rescanning inserted text that holds the search text would match forever, as with "a" ->
    // "aa".
    const bool once = replacement.find(search) != std::string_view::npos;
    const std::size_t limit = std::max(onePassLength(source, search, replacement), growthLimit);
    // Everything before the last match held no occurrence, so a new one can begin at most
    // search.size() - 1 bytes before the replaced spot: looking from there is the same as
    // looking from the beginning.
    std::size_t from = 0;
    for (std::size_t at = result.find(search); at != std::string::npos;
         at = result.find(search, from)) {
        // Stop before a replacement would take the text past the limit callers size for.
        if (!once && result.size() - search.size() + replacement.size() > limit) {
            // Occurrences not yet replaced stay in the result.
            break;
        }
        result.replace(at, search.size(), replacement);
        if (once) {
            from = at + replacement.size();
        } else {
            // With "aab", "ab" -> "b", the match at 1 leaves "ab" and the scan resumes at 0,
            // finding the new match. The test keeps the unsigned subtraction from wrapping near
            // the start.
            from = at >= search.size() - 1 ? at - (search.size() - 1) : 0;
        }
    }
    return result;
}

std::vector<std::string> TextLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A break at the end leaves start equal to the size, which ends the loop; empty text gives no
    // lines.
    while (start < text.size()) {
        const std::size_t brk = text.find_first_of("\r\n", start);
        if (brk == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, brk - start));
        start = brk + 1;
        // Only CR followed by LF counts as one break; "a\n\rb" gives "a", "" and "b".
        if (text[brk] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }
    }
    return lines;
}

} // namespace kvint
