#pragma once
// Draws a colour string grid: a table model over its cells, a delegate that paints each cell
// with the grid's colours (the focused cell on the selected colour, fixed cells as headers),
// and a table view with the grid's column widths and row height and no headers of its own
// (row 0 of the grid is its header).
#include "panel/Colorstringgrid.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

namespace panel {

class ColorGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ColorGridModel(TColorStringGrid& grid, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Takes the grid's changes since the last call; false when there were none.
    bool Sync();
    TColorStringGrid& Grid() const { return grid_; }

private:
    TColorStringGrid& grid_;
    int rows_ = 0;
    int cols_ = 0;
    bool dirty_ = true;
};

class ColorGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ColorGridDelegate(TColorStringGrid& grid, QTableView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    TColorStringGrid& grid_;
    QTableView* view_;
};

class ColorGridView : public QTableView {
    Q_OBJECT
public:
    explicit ColorGridView(TColorStringGrid& grid, QWidget* parent = nullptr);
    // Shows the grid as it stands now.
    void Sync();
    TColorStringGrid& Grid() const { return model_->Grid(); }
    // Width that shows every column beside a vertical scroll bar.
    int FullWidth() const;

private:
    void ApplySizes();
    ColorGridModel* model_;
};

} // namespace panel
