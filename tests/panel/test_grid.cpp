// The colour string grid's colour rules, without drawing.
#include "panel/Colorstringgrid.h"

#include <gtest/gtest.h>

using panel::EInvalidGridOperation;
using panel::TColorStringGrid;

namespace {

// White and black are the two defaults handed to the grid; checks that a cell is uncoloured
// compare with them, so the colours set in the tests differ from both.
constexpr panel::TColor kBrush = 0xFFFFFF;
constexpr panel::TColor kFont = 0x000000;

// A grid as the panel's forms set it up: four columns, header row, no fixed column.
TColorStringGrid PanelGrid(int rows = 3) {
    TColorStringGrid g(kBrush, kFont);
    g.SetColCount(4);
    g.SetRowCount(rows);
    // A new grid has one fixed column. Column 0 has to become an ordinary one here, because tests
    // below expect colours in it.
    g.SetFixedCols(0);
    g.SetFixedRows(1);
    return g;
}

} // namespace

TEST(ColorGrid, DefaultsComeFromTheCanvas) {
    const TColorStringGrid g(0x123456, 0x000080);
    EXPECT_EQ(g.FixedCols(), 1);
    EXPECT_EQ(g.FixedRows(), 1);
    EXPECT_EQ(g.GetColorCell(2, 2), 0x123456u);
    EXPECT_EQ(g.GetFontColorCell(2, 2), 0x000080u);
    // The selected colour starts as plain integer subtraction from the brush colour, not channel
    // by channel: 0x123456 - 1000 = 0x12306E, so the middle byte changes too.
    EXPECT_EQ(g.GetColorSelected(), 0x123456u - 1000);
}

TEST(ColorGrid, HeaderRowIsNeverColouredButEveryColumnIs) {
    TColorStringGrid g = PanelGrid();
    g.SetColorRow(0, 0x00FF00, 0x0000FF);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(g.GetColorCell(c, 0), kBrush) << c;
        EXPECT_EQ(g.GetFontColorCell(c, 0), kFont) << c;
    }
    g.SetColorCol(0, 0x00FF00, 0x0000FF);
    EXPECT_EQ(g.GetColorCell(0, 0), kBrush); // the header row keeps the stock look
    EXPECT_EQ(g.GetColorCell(0, 1), 0x00FF00u);
    EXPECT_EQ(g.GetFontColorCell(0, 2), 0x0000FFu);
    EXPECT_EQ(g.GetColorCell(1, 1), kBrush);
}

TEST(ColorGrid, SettingTheDefaultRemovesTheEntry) {
    TColorStringGrid g = PanelGrid();
    g.SetColorCell(1, 1, 0xABCDEF);
    EXPECT_EQ(g.GetColorCell(1, 1), 0xABCDEFu);
    g.SetColorCell(1, 1, 0x111111);
    EXPECT_EQ(g.GetColorCell(1, 1), 0x111111u);
    g.SetColorCell(1, 1, kBrush);
    EXPECT_EQ(g.GetColorCell(1, 1), kBrush);
    // The entry is gone: a later change of the column count does not bring it back elsewhere.
    g.SetColCount(5);
    // Index 1 + 1 x 4 = 5 was cell (1, 1); with five columns it is cell (0, 1). An older colour
    // left at that index would show there, hence the scan of the whole row.
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(g.GetColorCell(c, 1), kBrush) << c;
}

TEST(ColorGrid, CellPastTheEndRaisesOnSetAndReadsDefault) {
    TColorStringGrid g = PanelGrid(3); // 12 cells: indexes 0..11
    try {
        g.SetColorCell(0, 3, 0x00FF00); // index 12
        FAIL() << "no error";
    } catch (const EInvalidGridOperation& e) {
        EXPECT_STREQ(e.what(), "Индекс больше допустимого");
    }
    EXPECT_THROW(g.SetFontColorCell(0, 3, 0x00FF00), EInvalidGridOperation);
    // Reading past the end gives the default instead of raising, and the two refused writes must
    // have stored nothing.
    EXPECT_EQ(g.GetColorCell(0, 3), kBrush);
    EXPECT_EQ(g.GetFontColorCell(0, 3), kFont);
    g.SetColorCell(3, 2, 0x00FF00); // index 11, the last cell
    EXPECT_EQ(g.GetColorCell(3, 2), 0x00FF00u);
}

TEST(ColorGrid, EntryKeepsItsDataIndexWhenColumnsChange) {
    TColorStringGrid g = PanelGrid(4);
    g.SetColorCell(1, 1, 0x00FF00); // index 1 + 1 x 4 = 5
    g.SetColCount(5);
    // Colours are kept by column + row x column count and are not moved on a resize: 0 + 1 x 5 = 5
    // now finds the entry.
    EXPECT_EQ(g.GetDataIndex(0, 1), 5);
    EXPECT_EQ(g.GetColorCell(0, 1), 0x00FF00u);
    EXPECT_EQ(g.GetColorCell(1, 1), kBrush);
}

TEST(ColorGrid, FocusedCellTakesTheSelectedColourAndKeepsItsFont) {
    TColorStringGrid g = PanelGrid();
    g.SetColorSelected(0xCC9797);
    g.SetColorCell(2, 1, 0x00FF00);
    g.SetFontColorCell(2, 1, 0x0000FF);
    const auto focused = g.DrawCell(2, 1, true);
    EXPECT_FALSE(focused.fixed);
    EXPECT_EQ(focused.background, 0xCC9797u);
    EXPECT_EQ(focused.font, 0x0000FFu);
    // Focus replaces the background only in the drawing result; the stored colour is back once the
    // same cell is drawn unfocused.
    const auto plain = g.DrawCell(2, 1, false);
    EXPECT_EQ(plain.background, 0x00FF00u);
    EXPECT_TRUE(g.DrawCell(2, 0, true).fixed);
}

TEST(ColorGrid, RowOnAGridOfOnlyFixedColumnsChangesNothing) {
    TColorStringGrid g(kBrush, kFont);
    g.SetColCount(2);
    g.SetRowCount(3);
    g.SetFixedCols(2);
    // Row 1 lies below the header, so only the lack of a non-fixed column can stop the colouring.
    g.SetColorRow(1, 0x00FF00, 0x0000FF);
    EXPECT_EQ(g.GetColorCell(0, 1), kBrush);
    EXPECT_EQ(g.GetColorCell(1, 1), kBrush);
}

TEST(ColorGrid, CellsOutsideTheGridAreIgnoredAndChangesAreTold) {
    TColorStringGrid g = PanelGrid();
    int changes = 0;
    // Attached after the sizing calls, so that these cannot add to the count.
    g.SetOnChange([&] { ++changes; });
    // Text outside the 4 x 3 grid is dropped silently, whereas a colour past the last index
    // raises.
    g.SetCell(9, 9, "x");
    EXPECT_EQ(g.Cell(9, 9), "");
    EXPECT_EQ(changes, 0);
    g.SetCell(1, 1, "x");
    g.SetCell(1, 1, "x"); // unchanged: nothing to tell
    g.SetColorCell(1, 1, 0x00FF00);
    // One for the first text, one for the colour.
    EXPECT_EQ(changes, 2);
}
