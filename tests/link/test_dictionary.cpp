/*
 * Checks the command tables behind tParam: a code leads to a kind, a name and a length, while a
 * kind leads back to one record. The second direction loses information, because several codes can
 * share a kind. Each test builds its own constant tParam, so no state passes between tests.
 * Without arguments the table under test is the MEK one; PLIMO gives the same codes other kinds.
 */
#include "link/O_param.h"

#include <gtest/gtest.h>

#include <string>

using namespace stationlink;

TEST(Dictionary, MekKindsOfCodes) {
    const tParam p;
    // The first 19 rows follow the table's record order, requests first; 0x00 and 0xFF are not in
    // it and fall to kind 18.
    const struct {
        std::uint8_t code, kind;
    } cases[] = {
        {0x88, 0},  {0x98, 3},  {0x94, 2},  {0x9C, 1},  {0x8C, 4},  {0x80, 5},  {0x84, 6},
        {0x90, 7},  {0xA4, 8},  {0xA0, 10}, {0xA5, 2},  {0x8A, 9},  {0x0B, 11}, {0x77, 11},
        {0x64, 13}, {0x73, 13}, {0x6C, 12}, {0x68, 14}, {0x70, 15}, {0x00, 18}, {0xFF, 18},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.GetKind(c.code), c.kind) << std::hex << int(c.code);
    EXPECT_EQ(p.RequestCount(), 12);
    EXPECT_EQ(p.Commands().size(), 19u);
}

TEST(Dictionary, MekNamesAndLengths) {
    const tParam p;
    EXPECT_EQ(p.GetName(0x88), "Запрос устройства");
    EXPECT_EQ(p.GetName(0xA5), "Запрос текущей информации ПЧ");
    EXPECT_EQ(p.GetName(0x0B), "Команда от МЕК получена");
    EXPECT_EQ(p.GetName(0x77), "Команда от МЕК получена");
    EXPECT_EQ(p.GetName(0x68), "Передаю накопленную информацию");
    EXPECT_EQ(p.GetName(0x42), "Неизвестная команда");
    EXPECT_EQ(p.LengthOf(0x68), 531);
    EXPECT_EQ(p.LengthOf(0x64), 100);
    EXPECT_EQ(p.LengthOf(0x73), 24);
    EXPECT_EQ(p.LengthOf(0x42), 0);
}

// Codes 0x94 and 0xA5 both have kind 2, at indexes 2 and 10, so the search must answer 2. A kind
// without a record gives 255.
TEST(Dictionary, IndexOfKindTakesFirstRecord) {
    const tParam p;
    const struct {
        std::uint8_t kind, index;
    } cases[] = {{0, 0},   {3, 1},   {2, 2},    {10, 9},   {9, 11},  {11, 12},
                 {13, 14}, {15, 18}, {16, 255}, {17, 255}, {18, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(p.IndexOfKind(c.kind), c.index) << int(c.kind);
}

TEST(Dictionary, GetCommandByKind) {
    const tParam p;
    std::uint16_t n = 0;
    std::string name;
    std::uint8_t code = 0;

    EXPECT_EQ(p.GetCommand(2, n, name, code), 2);
    EXPECT_EQ(code, 0x94) << "the converter's request is never chosen by kind";
    EXPECT_EQ(n, 1);
    EXPECT_EQ(name, "Запрос текущей информации БЦУУ");

    EXPECT_EQ(p.GetCommand(5, n, name, code), 5);
    EXPECT_EQ(code, 0x80);
    EXPECT_EQ(n, 1) << "a start command carries no data";

    EXPECT_EQ(p.GetCommand(3, n, name, code), 1);
    EXPECT_EQ(n, 10);

    // Marker values show that a failed lookup overwrites only the name and leaves the length and
    // the code as they were.
    n = 77;
    code = 0x33;
    EXPECT_EQ(p.GetCommand(16, n, name, code), kNoIndex);
    EXPECT_EQ(name, "0");
    EXPECT_EQ(n, 77);
    EXPECT_EQ(code, 0x33);
}

TEST(Dictionary, PlimoTable) {
    const tParam p(PlimoDictionary());
    EXPECT_EQ(p.GetKind(0xA0), 5);
    EXPECT_EQ(p.GetKind(0x0B), 6);
    EXPECT_EQ(p.GetKind(0x68), 7);
    EXPECT_EQ(p.GetKind(0x94), 10);
    EXPECT_TRUE(p.IsRequestKind(5));
    EXPECT_FALSE(p.IsRequestKind(6));
    // The double space is part of this record's text and sets it apart from the name of 0x77.
    EXPECT_EQ(p.GetName(0x0B), "Команда ПЛИМО  получена");
    EXPECT_EQ(p.GetName(0x77), "Команда ПЛИМО получена");
    EXPECT_EQ(p.RequestCount(), 4);
    EXPECT_EQ(p.IndexOfKind(1), kNoIndex);
}

TEST(Dictionary, PanelTexts) {
    const tParam p(MekDictionary(), "/opt/mek");
    EXPECT_EQ(p.GetRotationText(0), "/opt/mek/Animate/Clock_L.avi");
    EXPECT_EQ(p.GetRotationText(1), "/opt/mek/Animate/Clock_r.avi");
    // A trailing slash on the folder must not double the separator.
    EXPECT_EQ(tParam(MekDictionary(), "/opt/mek/").GetRotationText(0),
              "/opt/mek/Animate/Clock_L.avi");
    EXPECT_EQ(p.GetModeText(0), "РУЧНОЙ режим работы НОРК");
    EXPECT_EQ(p.GetModeText(1), "АВТОМАТИЧЕСКИЙ режим работы НОРК");
}
