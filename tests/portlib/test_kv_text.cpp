/*
 * Checks the text helpers with tables of inputs and expected results: number readers that give an
 * empty optional instead of a partial value, a replacer that rescans its own output, and a line
 * splitter. The loops print the input, so a failure names its row. The functions are called
 * directly, without a port or a loaded library.
 */
#include "portlib/kv_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace kvint {
namespace {

// Leading spaces and one sign are allowed, and the sign goes before the hex prefix: "-$10" is -16
// but "$-5" is refused. Values outside 32 signed bits are refused, not wrapped, so "$80000000"
// does not turn negative.
TEST(ReadInteger, AcceptsDecimalAndHexadecimalForms) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"12", 12},
        {"  -7", -7},
        {"+3", 3},
        {"007", 7},
        {"$1F", 31},
        {"x10", 16},
        {"X10", 16},
        {"0x10", 16},
        {"0Xff", 255},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$80000000", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"12 ", std::nullopt},
        {"1a", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"--1", std::nullopt},
        {"$-5", std::nullopt},
        {"+-1", std::nullopt},
        {"\t1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readInteger(c.text), c.value) << '"' << c.text << '"';
    }
}

// Hexadecimal is refused here, unlike in the integer reader, and so are "nan", "inf" and an
// overflow such as "1e999". Digits may be absent on one side of the point but not on both.
TEST(ReadReal, ReadsPointDecimalsWhateverTheLocale) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"12.5", 12.5},
        {"-3", -3.0},
        {"+1e3", 1000.0},
        {"1.5E-2", 0.015},
        {"  4", 4.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"", std::nullopt},
        {"1,5", std::nullopt},
        {"1e", std::nullopt},
        {"abc", std::nullopt},
        {"12.5 ", std::nullopt},
        {".", std::nullopt},
        {"1e999", std::nullopt},
        {"0x10", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadReal(c.text), c.value) << '"' << c.text << '"';
    }
}

// A match formed by earlier output is replaced too: "aaaab" goes to "aaab", "aab", "ab" and then
// "b". An empty search text changes nothing.
TEST(Split, ReplacesFromTheBeginningAgainAndAgain) {
    const struct {
        const char* source;
        const char* search;
        const char* replacement;
        const char* result;
    } cases[] = {
        {"COM1;COM2;", ";", "\n", "COM1\nCOM2\n"},
        {"aab", "ab", "b", "b"},
        {"aaaab", "ab", "b", "b"},
        {"abc", "", "x", "abc"},
        {"abc", "b", "b", "abc"},
        {"abc", "", "", "abc"},
        {"a;b;c", ";", "", "abc"},
        {"xyz", "q", "w", "xyz"},
        // A replacement holding the search text goes in once per occurrence.
        {"a;b;", ";", ";;", "a;;b;;"},
        {"abab", "ab", "xaby", "xabyxaby"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Split(c.source, c.search, c.replacement), c.result)
            << c.source << " / " << c.search << " / " << c.replacement;
    }
}

TEST(Split, EndsWhenEveryReplacementMakesANewMatch) {
    // "ab" -> "bbaa" always leaves a new "ab" behind; the text stops growing at the limit,
    // never past it (callers size their buffers by it). Each replacement adds two bytes.
    const std::string small = Split("aab", "ab", "bbaa", 100);
    EXPECT_LE(small.size(), 100U);
    // Lengths run 3, 5, 7 and so on, so the last one within 100 is 99.
    EXPECT_GT(small.size(), 98U);
    const std::string big = Split("aab", "ab", "bbaa");
    EXPECT_LE(big.size(), 65535U);
    EXPECT_GT(big.size(), 65533U);
    // A long source is still replaced whole.
    const std::string done = Split(std::string(70000, ';'), ";", "ab", 10);
    // The limit of 10 does not cut this short, since "ab" brings in no new ";".
    EXPECT_EQ(done.size(), 140000U);
    EXPECT_EQ(done.find(';'), std::string::npos);
}

// CR, LF and CR LF each end one line, while LF CR counts as two breaks. A break at the end opens
// no further empty line.
TEST(TextLines, BreaksAsAStringListDoes) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(TextLines("a\rb\r"), (Lines{"a", "b"}));
    EXPECT_EQ(TextLines("a\r\nb"), (Lines{"a", "b"}));
    EXPECT_EQ(TextLines("a\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(TextLines("a\n\rb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(TextLines("\r\r"), (Lines{"", ""}));
    EXPECT_EQ(TextLines(""), Lines{});
}

} // namespace
} // namespace kvint
