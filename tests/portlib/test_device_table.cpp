/*
 * Checks the built-in table of devices: the joined list of names, the channel groups kept as text,
 * lookup by type and by name, the commands each type accepts and the error texts it knows. Lookups
 * copy a row into the caller's object and return a status, and the row then answers questions
 * about commands and errors by itself. Several checks tie size constants to the longest text the
 * table really holds, so a changed row can call for a changed constant.
 */
#include "portlib/device_table.h"

#include "platform/codec.h"
#include "portlib/kvint.h"

#include <gtest/gtest.h>

#include <charconv>
#include <vector>

namespace kvint {
namespace {

using Group = std::vector<int>;

// Turns "[0][1][2]" into {0}, {1}, {2}. Within a group one character is skipped after each number,
// whichever it is; after the last number that is the bracket, which ends the loop. "[]" gives an
// empty group, which the caller reports.
std::vector<Group> parseGroups(std::string_view text) {
    std::vector<Group> groups;
    while (!text.empty()) {
        EXPECT_EQ(text.front(), '[');
        const std::size_t close = text.find(']');
        Group group;
        for (std::size_t at = 1; at < close;) {
            int n = 0;
            auto [end, ec] = std::from_chars(text.data() + at, text.data() + close, n);
            EXPECT_EQ(ec, std::errc{});
            group.push_back(n);
            at = static_cast<std::size_t>(end - text.data()) + 1;
        }
        groups.push_back(group);
        text.remove_prefix(close + 1);
    }
    return groups;
}

TEST(DeviceTable, NamesListHasEveryRowInOrder) {
    const std::string names = AllDevicesNames();
    EXPECT_EQ(names, "Unknown device;QL 7306;QL 7305;ЗУВ 4615D Old;ЗУВ 4615U;ЗУВ 4615D;QL 7304;"
                     "ШМЛ 62D;QL 7420;ЗУВ 8370(40);ЗУВЛ-6318;SML 52D;ПФЖ-07;ОКЗ-5;ЗЕФТ-4100;");
    // The limits count CP1251 bytes, one to a letter, while the table holds UTF-8 with two to a
    // Cyrillic letter. "ЗУВ 4615D Old" is 13 bytes in the first and 16 in the second, so measuring
    // UTF-8 would make it longer than "Unknown device" with its 14.
    EXPECT_EQ(platform::utf8ToCp1251(names).size(), std::size_t{KV_MAX_DEVICE_NAMES});
    std::size_t longest = 0;
    for (const TDeviceInfo& row : DeviceTable()) {
        longest = std::max(longest, platform::utf8ToCp1251(row.Name).size());
    }
    EXPECT_EQ(longest, std::size_t{KV_MAX_DEVICE_NAME});
}

TEST(DeviceTable, GroupsFollowTheChannelLayout) {
    for (const TDeviceInfo& row : DeviceTable()) {
        SCOPED_TRACE(row.TypeCode);
        const auto groups = parseGroups(row.ChannelGroups);
        // Row 6 lists one group more than it has channels; the catch-all row has none.
        const std::size_t expected = row.TypeCode == 6 ? 9U : row.ChannelCount;
        EXPECT_EQ(groups.size(), expected);
        for (const Group& group : groups) {
            ASSERT_FALSE(group.empty());
            // Row 8 hands out 12 although its groups span 16.
            const int span = row.TypeCode == 8 ? 16 : row.Span;
            // The span is the last channel less the first, not a count, so a group of one channel
            // has span 0.
            EXPECT_EQ(group.back() - group.front(), span);
        }
    }
    TDeviceInfo row;
    ASSERT_EQ(FindDeviceByType(10, row), KV_OK);
    // This constant counts the characters of the text and not the groups in it.
    EXPECT_EQ(row.ChannelGroups.size(), std::size_t{KV_MAX_CHANNEL_GROUPS});
    EXPECT_TRUE(row.ChannelGroups.starts_with("[0][1][2]"));
    EXPECT_TRUE(row.ChannelGroups.ends_with("[126][127]"));
    EXPECT_EQ(row.Span, 0);
}

TEST(DeviceTable, LookupByTypeSkipsTheMissingTypes) {
    TDeviceInfo row;
    for (std::uint16_t missing : {14, 16, 17, 65535}) {
        // The row is filled with leftovers first, to show that a failed lookup clears it and does
        // not leave the previous device in place.
        row.TypeCode = 1;
        row.Name = "x";
        row.Span = 3;
        EXPECT_EQ(FindDeviceByType(missing, row), KV_ERR_DEVICE_TYPE) << missing;
        EXPECT_EQ(row.TypeCode, 0);
        EXPECT_TRUE(row.Name.empty());
        EXPECT_EQ(row.Span, 0);
        // A cleared row has type 0, just like the real "Unknown device" row, but that one accepts
        // command 0. A caller must go by the returned status, not by the type.
        EXPECT_FALSE(row.Accepts(0));
    }
    ASSERT_EQ(FindDeviceByType(15, row), KV_OK);
    EXPECT_EQ(row.Name, "ЗЕФТ-4100");
    ASSERT_EQ(FindDeviceByType(9, row), KV_OK);
    EXPECT_EQ(row.TimeoutMs, 150);
    ASSERT_EQ(FindDeviceByType(13, row), KV_OK);
    EXPECT_EQ(row.TimeoutMs, 1200);
}

TEST(DeviceTable, LookupByNameIsExact) {
    TDeviceInfo row;
    ASSERT_EQ(FindDeviceByName("Unknown device", row), KV_OK);
    EXPECT_EQ(row.TypeCode, 0);
    EXPECT_EQ(row.ChannelCount, 0);
    EXPECT_EQ(row.Span, 0);
    EXPECT_TRUE(row.ChannelGroups.empty());
    ASSERT_EQ(FindDeviceByName("ЗУВ 4615D", row), KV_OK);
    EXPECT_EQ(row.TypeCode, 5);
    // No near match counts: other case, a shortened name that begins two real ones, a trailing
    // blank, or the list's separator left on the end.
    for (const char* name : {"unknown device", "UNKNOWN DEVICE", "ql 7306", "зув 4615D", "ЗУВ 4615",
                             "ЗУВ 4615D ", "", "QL 7306;"}) {
        EXPECT_EQ(FindDeviceByName(name, row), KV_ERR_DEVICE_TYPE) << name;
    }
}

TEST(DeviceTable, CommandRulesPerType) {
    const struct {
        std::uint16_t type;
        std::uint8_t command;
        bool accepted;
        std::uint8_t request;
        std::uint8_t answer;
    } cases[] = {
        {0, 0, true, 0, 1},    {0, 1, true, 1, 1},     {0, 200, true, 2, 2}, {0, 255, true, 2, 2},
        {1, 1, true, 1, 1},    {1, 2, false, 0, 0},    {8, 6, true, 1, 1},   {10, 6, true, 1, 1},
        {8, 7, false, 0, 0},   {7, 11, true, 1, 0},    {7, 12, false, 0, 0}, {11, 10, true, 1, 1},
        {9, 3, true, 0, 1},    {9, 10, false, 0, 0},   {9, 11, true, 0, 0},  {9, 255, true, 0, 0},
        {13, 254, true, 0, 1}, {13, 253, false, 0, 0}, {13, 8, true, 1, 1},  {12, 2, false, 0, 0},
        {15, 5, true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << int{c.command});
        TDeviceInfo row;
        ASSERT_EQ(FindDeviceByType(c.type, row), KV_OK);
        EXPECT_EQ(row.Accepts(c.command), c.accepted);
        // Kinds are compared only for accepted commands; the zeros in the refused cases are filler
        // and promise nothing.
        if (c.accepted) {
            EXPECT_EQ(row.KindsOf(c.command).request, c.request);
            EXPECT_EQ(row.KindsOf(c.command).answer, c.answer);
        }
    }
}

TEST(DeviceTable, ErrorTextsPerSet) {
    TDeviceInfo e2, e4, e4short;
    ASSERT_EQ(FindDeviceByType(3, e2), KV_OK);
    ASSERT_EQ(FindDeviceByType(8, e4), KV_OK);
    ASSERT_EQ(FindDeviceByType(10, e4short), KV_OK);
    EXPECT_EQ(e2.ErrorText(6), "Измеряемые данные недоступны(например, сразу после включения "
                               "прибора)");
    // Differs from the text above by the blank before the bracket, so types 3 and 8 cannot share
    // one text for code 6.
    EXPECT_EQ(e4.ErrorText(6), "Измеряемые данные недоступны (например, сразу после включения "
                               "прибора)");
    EXPECT_EQ(e4.ErrorText(9), "Прибор неисправен и требует ремонта");
    // Type 10 knows code 8 but not 9, which type 8 has. A code without a text gives an empty
    // result, as code 2 does for type 8 and code 0 for the unknown device.
    EXPECT_FALSE(e4short.ErrorText(9));
    EXPECT_EQ(e4short.ErrorText(8), "Переполнение АЦП (вверх)");
    EXPECT_FALSE(e4.ErrorText(2));
    TDeviceInfo unknown;
    ASSERT_EQ(FindDeviceByType(0, unknown), KV_OK);
    EXPECT_FALSE(unknown.ErrorText(0));
}

} // namespace
} // namespace kvint
