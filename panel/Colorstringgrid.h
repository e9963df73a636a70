#pragma once
// The colour string grid: a string grid whose cells may each have their own background and
// font colour, and whose focused cell has a colour of its own. This is the grid's data and its
// colour rules without any drawing; panel/ui/ColorGridView draws it.
#include "platform/tcolor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace panel {

using platform::TColor;

// The grid's invalid-operation error: a colour for a cell outside the grid.
class EInvalidGridOperation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr char kIndexTooLarge[] = "Индекс больше допустимого";

// What the stock grid paints with, the defaults of a new grid.
inline constexpr TColor kWindowColour = platform::clWhite;
inline constexpr TColor kWindowTextColour = platform::clBlack;

class TColorStringGrid {
public:
    // Two fixed lines as a new string grid has; the panel's forms then set no fixed column.
    // `brush` and `font` are the canvas colours at construction.
    explicit TColorStringGrid(TColor brush = kWindowColour, TColor font = kWindowTextColour);

    // Data index of a cell: ACol + ARow x ColCount.
    std::int32_t GetDataIndex(int ACol, int ARow) const;

    TColor GetColorCell(int ACol, int ARow) const;
    void SetColorCell(int ACol, int ARow, TColor color);
    TColor GetFontColorCell(int ACol, int ARow) const;
    void SetFontColorCell(int ACol, int ARow, TColor color);
    void SetColorRow(int ARow, TColor color, TColor fontColor);
    void SetColorCol(int ACol, TColor color, TColor fontColor);
    TColor GetColorSelected() const { return selected_; }
    void SetColorSelected(TColor color);

    // The colours a cell is drawn with: fixed cells as the stock grid draws them (nullopt),
    // others with their own colours, the focused one on the selected colour.
    struct CellPaint {
        bool fixed = false;
        TColor background = kWindowColour;
        TColor font = kWindowTextColour;
    };
    CellPaint DrawCell(int ACol, int ARow, bool focused) const;

    // The string grid underneath.
    int ColCount() const { return colCount_; }
    int RowCount() const { return rowCount_; }
    int FixedCols() const { return fixedCols_; }
    int FixedRows() const { return fixedRows_; }
    void SetColCount(int n);
    void SetRowCount(int n);
    void SetFixedCols(int n);
    void SetFixedRows(int n);
    const std::string& Cell(int ACol, int ARow) const;
    // Cells outside the grid are ignored.
    void SetCell(int ACol, int ARow, std::string_view text);
    void ClearCells();
    int ColWidth(int ACol) const;
    void SetColWidths(std::vector<int> widths);
    int DefaultRowHeight() const { return rowHeight_; }
    void SetDefaultRowHeight(int h);
    const std::string& Hint() const { return hint_; }
    void SetHint(std::string hint) { hint_ = std::move(hint); }

    // Told after every change (cells, sizes, colours), so a view can redraw.
    void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    struct Entry {
        std::int32_t index;
        TColor colour;
    };
    using Entries = std::vector<Entry>;

    bool InGrid(std::int32_t index) const;
    TColor Lookup(const std::unique_ptr<Entries>& list, int ACol, int ARow, TColor def) const;
    void Store(std::unique_ptr<Entries>& list, int ACol, int ARow, TColor color, TColor def);
    void Changed() const;

    std::unique_ptr<Entries> cellColours_; // created at the first non-default colour
    std::unique_ptr<Entries> fontColours_;
    TColor default_;
    TColor defaultFont_;
    TColor selected_;

    int colCount_ = 5;
    int rowCount_ = 5;
    int fixedCols_ = 1;
    int fixedRows_ = 1;
    int rowHeight_ = 24;
    std::vector<int> colWidths_;
    std::vector<std::vector<std::string>> cells_; // [row][col]
    std::string hint_;
    std::function<void()> onChange_;
};

} // namespace panel
