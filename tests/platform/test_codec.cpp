#include "platform/codec.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Codec, EveryByteRoundTripsExceptTheUnmappedOne) {
    for (int b = 0; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        std::string back = utf8ToCp1251(cp1251ToUtf8(one));
        if (b == 0x98)
            EXPECT_EQ(back, "?");
        else
            EXPECT_EQ(back, one) << b;
    }
}

// The whole table in one text, after ASCII runs of every length, appended to earlier text: the
// same bytes as one character at a time.
TEST(Codec, LongTextsAndAppending) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        if (b != 0x98)
            all += static_cast<char>(b);
    for (std::size_t run = 0; run < 20; ++run) {
        const std::string bytes = std::string(run, 'a') + all + std::string(run, 'z');
        std::string out = "x";
        appendCp1251(out, cp1251ToUtf8(bytes));
        EXPECT_EQ(out, "x" + bytes) << run;
    }
}

TEST(Codec, KnownLetters) {
    EXPECT_EQ(cp1251ToUtf8("\xCA\xF3\xF1\xF2"), "Куст");
    EXPECT_EQ(cp1251ToUtf8("\xA8\xB8\xB9"), "Ёё№");
    EXPECT_EQ(utf8ToCp1251("Нет описания"), "\xCD\xE5\xF2 \xEE\xEF\xE8\xF1\xE0\xED\xE8\xFF");
    EXPECT_EQ(utf8ToCp1251("漢"), "?");
    EXPECT_EQ(utf8ToCp1251(std::string("\xD0", 1)), "?"); // cut sequence
    // Overlong forms of ";", "\"" and LF are malformed bytes, not those characters.
    EXPECT_EQ(utf8ToCp1251("a\xC0\xBB\xC0\xA2\xE0\x80\x8A"), "a???????");
    EXPECT_EQ(utf8ToCp1251("\xF0\x80\x80\xBB"), "????");
}

TEST(Codec, CaseBlindComparison) {
    EXPECT_TRUE(equalsNoCase("MailMEK", "Mailmek"));
    EXPECT_TRUE(equalsNoCase("файл.DAT", "ФАЙЛ.dat"));
    EXPECT_TRUE(equalsNoCase("ёлка", "ЁЛКА"));
    EXPECT_FALSE(equalsNoCase("COM1", "COM10"));
    EXPECT_EQ(upperUtf8("Par_1.abc"), "PAR_1.ABC");
}

// Every byte up to the blank goes at both ends, control characters and NUL included; letters of
// other alphabets and a no-break space (UTF-8 C2 A0) are text.
TEST(Codec, TrimTakesBlanksAndControlsAtTheEnds) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t\r\n\v\f", ""},
        {"  COM3  ", "COM3"},
        {"\tКуст 12\r\n", "Куст 12"},
        {std::string_view("\0\x01 a b \x1F", 7), "a b"},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
        {" Ёё ", "Ёё"},
        {"a\x7F", "a\x7F"},
    };
    for (const auto& [text, trimmed] : cases)
        EXPECT_EQ(trim(text), trimmed) << text;
}
