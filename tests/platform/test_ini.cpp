/*
 * Checks the INI reader from two sides. parseIniInteger goes through a table of texts, and an
 * IniFile, built from text or loaded from disk, is asked for sections and keys. A query gives the
 * stored value or else the caller's default, so where a value should be found the default passed
 * differs from it.
 */
#include "platform/codec.h"
#include "platform/ini.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

using platform::IniFile;
using platform::parseIniInteger;

// Decimal has to fit a signed 32-bit number, while hex may fill all 32 bits and wraps: "$FFFFFFFF"
// gives -1, yet "2147483648" gives nothing. A sign stands before the hex prefix, so "-$10" is -16.
// The whole text has to be a number; "12a" is refused, not read as 12.
TEST(IniInteger, ReadsLikeTheRunTimeLibrary) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {"12", 12},
        {"-5", -5},
        {"+7", 7},
        {"007", 7},
        {"$1F", 31},
        {"$ff", 255},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"0xG", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"1.5", std::nullopt},
        {"--1", std::nullopt},
        {"x10", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseIniInteger(c.text), c.expected) << '"' << c.text << '"';
}

TEST(IniFile, NamesWithoutCaseTrimmedFirstOccurrenceWins) {
    // CRLF and LF line ends are mixed on purpose, and [ПОРТ] repeats [ Порт ] in another case.
    const IniFile ini = IniFile::fromText("orphan=1\r\n"
                                          "  [ Порт ]  \r\n"
                                          "  Скорость =  9600  \r\n"
                                          "Скорость=19200\r\n"
                                          "; comment=5\r\n"
                                          "Имя = \"  в кавычках \"\r\n"
                                          "single='x'\r\n"
                                          "half=\"x\r\n"
                                          "flag\r\n"
                                          "bad=12a\r\n"
                                          "empty=\r\n"
                                          "[other]\n"
                                          "a=1\n"
                                          "[ПОРТ]\n"
                                          "Скорость=4800\n"
                                          "extra=1\n");
    EXPECT_TRUE(ini.sectionExists("порт"));
    EXPECT_TRUE(ini.sectionExists("OTHER"));
    EXPECT_FALSE(ini.sectionExists("absent"));
    // 9600 comes from the first of two equal keys, with the blanks around it trimmed.
    EXPECT_EQ(ini.readInteger("ПОРТ", "СКОРОСТЬ", 0), 9600);
    // Trimming stops at the quotes, so the blanks inside them survive.
    EXPECT_EQ(ini.readString("порт", "имя", "-"), "  в кавычках ");
    EXPECT_EQ(ini.readString("порт", "single", "-"), "x");
    // Quotes go only as a pair; a lone one is part of the value.
    EXPECT_EQ(ini.readString("порт", "half", "-"), "\"x");
    EXPECT_EQ(ini.readString("порт", "flag", "-"), "");
    EXPECT_EQ(ini.readString("порт", "empty", "-"), "");
    // An empty value reads as "" for a string but falls back to the default for an integer.
    EXPECT_EQ(ini.readInteger("порт", "empty", 3), 3);
    EXPECT_EQ(ini.readInteger("порт", "bad", 3), 3);
    EXPECT_EQ(ini.readInteger("порт", "; comment", 3), 3);
    EXPECT_EQ(ini.readInteger("порт", "absent", -1), -1);
    EXPECT_EQ(ini.readInteger("absent", "a", -1), -1);
    // Keys of a repeated section are not seen, nor keys before the first section.
    EXPECT_EQ(ini.readInteger("порт", "extra", 0), 0);
    EXPECT_FALSE(ini.value("", "orphan").has_value());
    EXPECT_EQ(ini.readInteger("other", "a", 0), 1);
}

TEST(IniFile, LoadsWindows1251AndMissingFileIsEmpty) {
    // mkdtemp writes the final name over the X's, so the string must be writable and names the
    // folder afterwards.
    std::string dir = (std::filesystem::temp_directory_path() / "sl_ini_XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const auto file = std::filesystem::path(dir) / "mek.ini";
    // The stream is a temporary, closed at the end of the statement, so load sees the whole file.
    std::ofstream(file, std::ios::binary)
        << platform::utf8ToCp1251("[Связь]\nПорт=COM3\nИмя=Станция №1\n");

    const IniFile ini = IniFile::load(file);
    EXPECT_EQ(ini.readString("связь", "порт", ""), "COM3");
    EXPECT_EQ(ini.readString("СВЯЗЬ", "имя", ""), "Станция №1");

    const IniFile missing = IniFile::load(std::filesystem::path(dir) / "absent.ini");
    EXPECT_FALSE(missing.sectionExists("Связь"));
    EXPECT_EQ(missing.readInteger("Связь", "Порт", 42), 42);
    std::filesystem::remove_all(dir);
}
