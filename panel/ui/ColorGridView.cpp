/*
 * Puts a string grid on screen through Qt's model, delegate and view classes, none of which copies
 * its cells. A change in the grid just sets a flag in the model; nothing is redrawn until the
 * owner calls ColorGridView::Sync, which has the model announce the change and then takes over
 * sizes and repaints. Text reaches the screen through the model, while colours are asked of the
 * grid by the delegate at paint time. Model and delegate keep references to the grid, so it must
 * outlive them.
 */
#include "panel/ui/ColorGridView.h"

#include "platform/qt/colour.h"
#include "platform/qt/text.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

namespace panel {

namespace {

constexpr int kTextIndent = 2; // as the stock grid draws its text

} // namespace

// ---- model

ColorGridModel::ColorGridModel(TColorStringGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), rows_(grid.RowCount()), cols_(grid.ColCount()) {
    // Marking instead of signalling lets many cell changes between two Sync calls cost a single
    // repaint.
    grid_.SetOnChange([this] { dirty_ = true; });
}

int ColorGridModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, hence 0 for a valid parent. The count is the cached one,
    // so Qt sees a new size only inside the reset in Sync.
    return parent.isValid() ? 0 : rows_;
}

int ColorGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_;
}

QVariant ColorGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return platform::qtText(grid_.Cell(index.column(), index.row()));
    if (role == Qt::ToolTipRole && !grid_.Hint().empty())
        return platform::qtText(grid_.Hint());
    return {};
}

bool ColorGridModel::Sync() {
    if (!dirty_)
        return false;
    dirty_ = false;
    // Qt requires a changed size to be taken over between beginResetModel and endResetModel; until
    // then the cached counts still describe the old table.
    if (rows_ != grid_.RowCount() || cols_ != grid_.ColCount()) {
        beginResetModel();
        rows_ = grid_.RowCount();
        cols_ = grid_.ColCount();
        endResetModel();
        return true;
    }
    emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
    return true;
}

// ---- delegate

ColorGridDelegate::ColorGridDelegate(TColorStringGrid& grid, QTableView* view)
    : QStyledItemDelegate(view), grid_(grid), view_(view) {}

void ColorGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const bool focused = view_->hasFocus() && view_->currentIndex() == index;
    const TColorStringGrid::CellPaint paint = grid_.DrawCell(index.column(), index.row(), focused);
    const QPalette& pal = option.palette;
    painter->save();
    painter->fillRect(option.rect,
                      paint.fixed ? pal.button() : platform::qtColour(paint.background));
    painter->setPen(paint.fixed ? pal.buttonText().color() : platform::qtColour(paint.font));
    // Both sides lose the indent: a cell 100 pixels wide leaves 96 for its text.
    const QRect text = option.rect.adjusted(kTextIndent, 0, -kTextIndent, 0);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

// ---- view

ColorGridView::ColorGridView(TColorStringGrid& grid, QWidget* parent)
    : QTableView(parent), model_(new ColorGridModel(grid, this)) {
    // The model comes before ApplySizes, since the header has no columns to size without it.
    setModel(model_);
    setItemDelegate(new ColorGridDelegate(grid, this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ApplySizes();
}

// Only a grid that changed is laid out and drawn again.
void ColorGridView::Sync() {
    if (!model_->Sync())
        return;
    ApplySizes();
    viewport()->update();
}

void ColorGridView::ApplySizes() {
    const TColorStringGrid& g = model_->Grid();
    for (int c = 0; c < g.ColCount(); ++c)
        if (columnWidth(c) != g.ColWidth(c))
            setColumnWidth(c, g.ColWidth(c));
    QHeaderView* rows = verticalHeader();
    if (rows->defaultSectionSize() != g.DefaultRowHeight()) {
        // The style's minimum may exceed a low grid row, so it is lowered before the height is
        // set.
        rows->setMinimumSectionSize(1);
        rows->setDefaultSectionSize(g.DefaultRowHeight());
    }
}

int ColorGridView::FullWidth() const {
    const TColorStringGrid& g = model_->Grid();
    // With a frame of 1, a bar of 17 and columns of 50 and 70 this gives 2 + 17 + 1 + 120 = 140.
    int width = 2 * frameWidth() + verticalScrollBar()->sizeHint().width() + 1;
    for (int c = 0; c < g.ColCount(); ++c)
        width += g.ColWidth(c);
    return width;
}

} // namespace panel
