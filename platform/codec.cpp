#include "platform/codec.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

// Upper half of Windows-1251 as Unicode code points (0x80..0xBF; 0xC0..0xFF map to U+0410..U+044F).
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

char32_t toUnicode(unsigned char b) {
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return 0x0410 + (b - 0xC0);
    return kHigh[b - 0x80];
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at pos; a malformed byte is taken as U+FFFD and skipped alone.
char32_t nextCodePoint(std::string_view s, size_t& pos) {
    auto b = static_cast<unsigned char>(s[pos]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || pos + extra >= s.size()) {
        ++pos;
        return extra == 0 ? b : 0xFFFD;
    }
    char32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
    for (int i = 1; i <= extra; ++i) {
        auto c = static_cast<unsigned char>(s[pos + i]);
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // An overlong form is malformed too: it must not pass for an ASCII character such as ";".
    constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra]) {
        ++pos;
        return 0xFFFD;
    }
    pos += extra + 1;
    return cp;
}

int fromUnicode(char32_t cp) {
    if (cp < 0x80)
        return static_cast<int>(cp);
    if (cp >= 0x0410 && cp <= 0x044F)
        return static_cast<int>(0xC0 + (cp - 0x0410));
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp && cp != 0xFFFD)
            return static_cast<int>(0x80 + i);
    return -1;
}

char32_t upper(char32_t cp) {
    if (cp >= 'a' && cp <= 'z')
        return cp - 32;
    if (cp >= 0x0430 && cp <= 0x044F)
        return cp - 32;
    if (cp >= 0x0450 && cp <= 0x045F)
        return cp - 80;
    if (cp == 0x0491)
        return 0x0490;
    return cp;
}

} // namespace

std::string cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes)
        appendUtf8(out, toUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string utf8ToCp1251(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendCp1251(out, text);
    return out;
}

void appendCp1251(std::string& out, std::string_view text) {
    // Never more bytes than the UTF-8 text has: room is made once, then filled.
    const size_t first = out.size();
    out.resize(first + text.size());
    char* p = out.data() + first;
    for (size_t pos = 0; pos < text.size();) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        const auto next = pos + 1 < text.size() ? static_cast<unsigned char>(text[pos + 1]) : 0;
        if (lead < 0x80) {
            // Eight ASCII bytes at a time where they come in a run.
            std::uint64_t block = 0;
            while (pos + 8 <= text.size() && (std::memcpy(&block, text.data() + pos, 8),
                                              (block & 0x8080808080808080u) == 0)) {
                std::memcpy(p, &block, 8);
                p += 8;
                pos += 8;
            }
            while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80)
                *p++ = text[pos++];
        } else if (lead == 0xD0 && next >= 0x90 && next <= 0xBF) {
            // Russian letters (U+0410..U+044F) map straight to 0xC0..0xFF.
            *p++ = static_cast<char>(0xC0 + (next - 0x90));
            pos += 2;
        } else if (lead == 0xD1 && next >= 0x80 && next <= 0x8F) {
            *p++ = static_cast<char>(0xF0 + (next - 0x80));
            pos += 2;
        } else {
            const int b = fromUnicode(nextCodePoint(text, pos));
            *p++ = b < 0 ? '?' : static_cast<char>(b);
        }
    }
    out.resize(static_cast<size_t>(p - out.data()));
}

std::string upperUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();)
        appendUtf8(out, upper(nextCodePoint(text, pos)));
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
        if (upper(nextCodePoint(a, i)) != upper(nextCodePoint(b, j)))
            return false;
    return i == a.size() && j == b.size();
}

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace platform
