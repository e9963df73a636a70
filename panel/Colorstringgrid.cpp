#include "panel/Colorstringgrid.h"

#include <algorithm>

namespace panel {

namespace {

constexpr int kDefaultColWidth = 64;
// The selected colour starts this far (as a number) below the default background.
constexpr TColor kSelectedOffset = 1000;

const std::string kEmpty;

} // namespace

TColorStringGrid::TColorStringGrid(TColor brush, TColor font)
    : default_(brush), defaultFont_(font), selected_(brush - kSelectedOffset) {
    cells_.assign(rowCount_, std::vector<std::string>(colCount_));
}

std::int32_t TColorStringGrid::GetDataIndex(int ACol, int ARow) const {
    return ACol + ARow * colCount_;
}

bool TColorStringGrid::InGrid(std::int32_t index) const {
    return index >= 0 && index < rowCount_ * colCount_;
}

TColor TColorStringGrid::Lookup(const std::unique_ptr<Entries>& list, int ACol, int ARow,
                                TColor def) const {
    const std::int32_t index = GetDataIndex(ACol, ARow);
    if (!list || !InGrid(index))
        return def;
    const auto it = std::ranges::find(*list, index, &Entry::index);
    return it == list->end() ? def : it->colour;
}

void TColorStringGrid::Store(std::unique_ptr<Entries>& list, int ACol, int ARow, TColor color,
                             TColor def) {
    // The last fixed column and row keep the stock look.
    if (ACol == fixedCols_ - 1 || ARow == fixedRows_ - 1)
        return;
    const std::int32_t index = GetDataIndex(ACol, ARow);
    if (!InGrid(index))
        throw EInvalidGridOperation(kIndexTooLarge);
    if (list) {
        const auto it = std::ranges::find(*list, index, &Entry::index);
        if (it != list->end()) {
            if (color == def)
                list->erase(it);
            else
                it->colour = color;
            Changed();
            return;
        }
    }
    if (color == def)
        return;
    if (!list)
        list = std::make_unique<Entries>();
    list->push_back({index, color});
    Changed();
}

TColor TColorStringGrid::GetColorCell(int ACol, int ARow) const {
    return Lookup(cellColours_, ACol, ARow, default_);
}

void TColorStringGrid::SetColorCell(int ACol, int ARow, TColor color) {
    Store(cellColours_, ACol, ARow, color, default_);
}

TColor TColorStringGrid::GetFontColorCell(int ACol, int ARow) const {
    return Lookup(fontColours_, ACol, ARow, defaultFont_);
}

void TColorStringGrid::SetFontColorCell(int ACol, int ARow, TColor color) {
    Store(fontColours_, ACol, ARow, color, defaultFont_);
}

void TColorStringGrid::SetColorRow(int ARow, TColor color, TColor fontColor) {
    for (int c = fixedCols_; c < colCount_; ++c) {
        SetColorCell(c, ARow, color);
        SetFontColorCell(c, ARow, fontColor);
    }
}

void TColorStringGrid::SetColorCol(int ACol, TColor color, TColor fontColor) {
    for (int r = fixedRows_; r < rowCount_; ++r) {
        SetColorCell(ACol, r, color);
        SetFontColorCell(ACol, r, fontColor);
    }
}

void TColorStringGrid::SetColorSelected(TColor color) {
    selected_ = color;
    Changed();
}

TColorStringGrid::CellPaint TColorStringGrid::DrawCell(int ACol, int ARow, bool focused) const {
    if (ACol < fixedCols_ || ARow < fixedRows_)
        return {true, default_, defaultFont_};
    return {false, focused ? selected_ : GetColorCell(ACol, ARow), GetFontColorCell(ACol, ARow)};
}

void TColorStringGrid::SetColCount(int n) {
    colCount_ = std::max(n, 1);
    for (auto& row : cells_)
        row.resize(colCount_);
    Changed();
}

void TColorStringGrid::SetRowCount(int n) {
    rowCount_ = std::max(n, 1);
    cells_.resize(rowCount_, std::vector<std::string>(colCount_));
    Changed();
}

void TColorStringGrid::SetFixedCols(int n) {
    fixedCols_ = std::clamp(n, 0, colCount_);
    Changed();
}

void TColorStringGrid::SetFixedRows(int n) {
    fixedRows_ = std::clamp(n, 0, rowCount_);
    Changed();
}

const std::string& TColorStringGrid::Cell(int ACol, int ARow) const {
    if (ARow < 0 || ARow >= rowCount_ || ACol < 0 || ACol >= colCount_)
        return kEmpty;
    return cells_[ARow][ACol];
}

void TColorStringGrid::SetCell(int ACol, int ARow, std::string_view text) {
    if (ARow < 0 || ARow >= rowCount_ || ACol < 0 || ACol >= colCount_)
        return;
    std::string& cell = cells_[ARow][ACol];
    if (cell == text)
        return;
    cell = text;
    Changed();
}

void TColorStringGrid::ClearCells() {
    for (auto& row : cells_)
        std::ranges::fill(row, std::string());
    Changed();
}

int TColorStringGrid::ColWidth(int ACol) const {
    return ACol >= 0 && ACol < static_cast<int>(colWidths_.size()) ? colWidths_[ACol]
                                                                   : kDefaultColWidth;
}

void TColorStringGrid::SetColWidths(std::vector<int> widths) {
    colWidths_ = std::move(widths);
    Changed();
}

void TColorStringGrid::SetDefaultRowHeight(int h) {
    rowHeight_ = h;
    Changed();
}

void TColorStringGrid::Changed() const {
    if (onChange_)
        onChange_();
}

} // namespace panel
