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

TEST(Codec, KnownLetters) {
    EXPECT_EQ(cp1251ToUtf8("\xCA\xF3\xF1\xF2"), "Куст");
    EXPECT_EQ(cp1251ToUtf8("\xA8\xB8\xB9"), "Ёё№");
    EXPECT_EQ(utf8ToCp1251("Нет описания"), "\xCD\xE5\xF2 \xEE\xEF\xE8\xF1\xE0\xED\xE8\xFF");
    EXPECT_EQ(utf8ToCp1251("漢"), "?");
    EXPECT_EQ(utf8ToCp1251(std::string("\xD0", 1)), "?"); // cut sequence
}

TEST(Codec, CaseBlindComparison) {
    EXPECT_TRUE(equalsNoCase("MailMEK", "Mailmek"));
    EXPECT_TRUE(equalsNoCase("файл.DAT", "ФАЙЛ.dat"));
    EXPECT_TRUE(equalsNoCase("ёлка", "ЁЛКА"));
    EXPECT_FALSE(equalsNoCase("COM1", "COM10"));
    EXPECT_EQ(upperUtf8("Par_1.abc"), "PAR_1.ABC");
}
