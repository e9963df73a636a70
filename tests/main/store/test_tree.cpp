// The station tree built from a real database file.
#include "main/store/Tree.h"
#include "tests/support/station_db.h"

#include <gtest/gtest.h>

using namespace info;
using platform::sql::Filter;
using testsupport::at;

namespace {

// Builds the expected row the way the tree lays it out: device and period each padded to 30
// characters with ": " between, so an empty period still leaves 30 blanks at the end.
std::string block(const std::string& device, const std::string& period) {
    return PadRight(device, 30) + ": " + PadRight(period, 30);
}

// An exception_ptr cannot be read directly, so it is rethrown to reach what(). The pointer must
// not be null, which is why the caller asserts tree.error first; an exception not derived from
// std::exception would pass through to the test.
std::string errorText(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    }
}

} // namespace

TEST(StationTree, EmptyDatabaseHasNoPads) {
    testsupport::TempDir dir;
    auto dm = testsupport::startDm(dir.path() / "Data");
    StationTree tree = ReadStationTree(*dm);
    EXPECT_TRUE(tree.pads.empty());
    EXPECT_FALSE(tree.error);
    // The placeholder is not part of the tree that was read: pads stays empty, and this separate
    // node has a text but no key.
    TreeNode none = NoInformationNode();
    EXPECT_EQ(none.text, "Нет информации");
    EXPECT_FALSE(none.key);
}

TEST(StationTree, PadsWellsAndBlocksInIndexOrder) {
    testsupport::TempDir dir;
    auto dm = testsupport::startDm(dir.path() / "Data");
    const testsupport::Station s = testsupport::buildStation(*dm);
    StationTree tree = ReadStationTree(*dm);
    ASSERT_FALSE(tree.error);

    // Pads by number; the two pads numbered 5 both appear, in key order.
    ASSERT_EQ(tree.pads.size(), 4u);
    EXPECT_EQ(tree.pads[0].text, "Резерв. Куст 0");
    EXPECT_EQ(tree.pads[1].text, "Куст 5");
    // Both pads read "Куст 5", so only the ids can prove which one comes first.
    EXPECT_EQ(tree.pads[1].key->id, s.pad5a);
    EXPECT_EQ(tree.pads[2].text, "Куст 5");
    EXPECT_EQ(tree.pads[2].key->id, s.pad5b);
    EXPECT_TRUE(tree.pads[2].children.empty());
    EXPECT_EQ(tree.pads[3].text, "Куст 12");

    const TreeNode& reserve = tree.pads[0];
    ASSERT_EQ(reserve.children.size(), 1u);
    EXPECT_EQ(reserve.children[0].text, "Резерв.  Скважина 0");
    // Rows of type 255 only: the block is listed, its period left empty.
    ASSERT_EQ(reserve.children[0].children.size(), 1u);
    // The block row exists, so its number and version are shown although the device is not
    // recognised; a block with no row at all gets neither.
    EXPECT_EQ(reserve.children[0].children[0].text, block("? Блок не найден №4 версия 0.2C", ""));

    const TreeNode& pad12 = tree.pads[3];
    ASSERT_EQ(pad12.children.size(), 2u);
    EXPECT_EQ(pad12.children[0].text, "Скважина 3");
    EXPECT_EQ(pad12.children[1].text, "Скважина 7");
    EXPECT_TRUE(pad12.children[1].children.empty());
    const auto& blocks = pad12.children[0].children;
    ASSERT_EQ(blocks.size(), 2u);
    // The type-255 row of 31.12.2009 does not widen the period; midnight shows no time.
    EXPECT_EQ(blocks[0].text, block("КСУ №1 версия 1.05", " от 01.02.2010 12:30:05 по 03.02.2010"));
    // With a single record the period starts and ends at the same moment. Hours carry no leading
    // zero, minutes and seconds do.
    EXPECT_EQ(blocks[1].text,
              block("ПЧ №2 версия 1.0A", " от 06.05.2011 7:08:09 по 06.05.2011 7:08:09"));
}

TEST(StationTree, NodeRecordsCarryLevelIdAndFilter) {
    testsupport::TempDir dir;
    auto dm = testsupport::startDm(dir.path() / "Data");
    const testsupport::Station s = testsupport::buildStation(*dm);
    StationTree tree = ReadStationTree(*dm);
    const TreeNode& pad = tree.pads[3];
    const TreeNode& well = pad.children[0];
    const TreeNode& ksu = well.children[0];

    EXPECT_EQ(pad.key->level, kLevelPad);
    EXPECT_EQ(pad.key->id, s.pad12);
    EXPECT_TRUE(pad.key->filter.empty());
    EXPECT_EQ(well.key->level, kLevelWell);
    EXPECT_EQ(well.key->id, s.well3);
    // Each level narrows the one above: a pad has no condition, a well adds Id_skv, a block adds
    // Id_blok to that.
    EXPECT_EQ(well.key->filter, Filter().eq("Id_skv", std::int64_t{s.well3}));
    EXPECT_EQ(ksu.key->level, kLevelBlock);
    EXPECT_EQ(ksu.key->id, s.ksu);
    EXPECT_EQ(ksu.key->filter,
              Filter().eq("Id_skv", std::int64_t{s.well3}).eq("Id_blok", std::int64_t{s.ksu}));
    // The period appears in the row's text only; the key's two dates stay 0.
    EXPECT_EQ(ksu.key->dt1, 0);
    EXPECT_EQ(ksu.key->dt2, 0);

    // The per-well window gets the block's rows of this well without type 255.
    EXPECT_EQ(BlockRecordsFilter(*ksu.key), Filter()
                                                .eq("Id_skv", std::int64_t{s.well3})
                                                .eq("Id_blok", std::int64_t{s.ksu})
                                                .ne("Id_buf", std::int64_t{255}));
    EXPECT_EQ(dm->CountEd(BlockRecordsFilter(*ksu.key)), 2);
}

TEST(StationTree, BlockWithoutBlockRow) {
    testsupport::TempDir dir;
    auto dm = testsupport::startDm(dir.path() / "Data");
    const int pad = testsupport::addPad(*dm, 1);
    const int well = testsupport::addWell(*dm, pad, 1);
    // No block row is added for id 42, so the record points at nothing and the text has neither
    // number nor version.
    testsupport::addRecord(*dm, well, 42, 1, at(2010, 1, 1, 10));
    StationTree tree = ReadStationTree(*dm);
    ASSERT_EQ(tree.pads.at(0).children.at(0).children.size(), 1u);
    EXPECT_EQ(tree.pads[0].children[0].children[0].text,
              block("? Блок не найден", " от 01.01.2010 10:00:00 по 01.01.2010 10:00:00"));
}

TEST(StationTree, ReadErrorKeepsWhatWasRead) {
    testsupport::TempDir dir;
    auto dm = testsupport::startDm(dir.path() / "Data");
    testsupport::buildStation(*dm);
    // Pads and wells can still be read without this table, so the failure comes only when the
    // first block list is asked for.
    dm->Db().exec("DROP TABLE ed_period");
    StationTree tree = ReadStationTree(*dm);
    ASSERT_TRUE(tree.error);
    EXPECT_FALSE(errorText(tree.error).empty());
    // Stopped at the first well's block list: the first pad and its well are there.
    ASSERT_EQ(tree.pads.size(), 1u);
    EXPECT_EQ(tree.pads[0].text, "Резерв. Куст 0");
    ASSERT_EQ(tree.pads[0].children.size(), 1u);
    EXPECT_TRUE(tree.pads[0].children[0].children.empty());
}

TEST(StationTreeText, Version) {
    // The cases agree on one rule: take the low byte, print its hundreds, then the remainder as
    // two hex digits. 300 leaves 44, giving 0 and 2C; -1 becomes 255, giving 2 and 55, which is 37
    // in hex.
    const std::pair<int, const char*> cases[] = {
        {105, "1.05"}, {110, "1.0A"}, {300, "0.2C"}, {0, "0.00"},
        {255, "2.37"}, {-1, "2.37"},  {99, "0.63"},  {200, "2.00"},
    };
    for (auto [po, text] : cases)
        EXPECT_EQ(VersionText(po), text) << po;
}

TEST(StationTreeText, PaddingCountsCharactersNotBytes) {
    // "Куст" is 4 characters but 8 bytes in UTF-8; padding by bytes would add no blanks here
    // instead of 2.
    EXPECT_EQ(PadRight("Куст", 6), "Куст  ");
    EXPECT_EQ(PadRight("ab", 3), "ab ");
    EXPECT_EQ(PadRight("Скважина", 3), "Скважина");
    // Device text of 18 characters (more bytes): 12 blanks to reach 30.
    const std::string text = BlockText(BlokRow{1, 54, 1, "", 105}, std::nullopt);
    EXPECT_EQ(text, "КСУ №1 версия 1.05" + std::string(12, ' ') + ": " + std::string(30, ' '));
    // Longer texts stay whole.
    const std::string longer = BlockText(BlokRow{1, 99, 123456, "", 255}, std::nullopt);
    // The device text has 36 characters, over the 30 of its column, so the colon follows it
    // without a blank.
    EXPECT_EQ(longer.substr(0, longer.find(':')), "? Блок не найден №123456 версия 2.37");
}

TEST(StationTreeText, ReservePrefixes) {
    EXPECT_EQ(PadText({1, 0, "Куст"}), "Резерв. Куст 0");
    EXPECT_EQ(PadText({1, 12, "Куст"}), "Куст 12");
    EXPECT_EQ(WellText({1, 0, 1, "Скважина"}), "Резерв.  Скважина 0");
    // Only number 0 marks a reserve; a negative number is printed as it is.
    EXPECT_EQ(WellText({1, -3, 1, "Скважина"}), "Скважина -3");
}
