/*
 * Presents protocol rows as a read-only Qt table without copying them. The model keeps a plain
 * pointer to rows it does not own and fetches a row when the view asks for a cell, so the rows
 * must outlive it or be detached first. Changes of columns, rows or contents are announced by a
 * full model reset. Two free functions carry column widths to and from a view.
 */
#include "main/views/ui/ProtocolModels.h"

#include "platform/qt/colour.h"
#include "platform/qt/text.h"

#include <QBrush>
#include <QTableView>

#include <climits>

namespace info {

namespace {

// Looked up once during static initialisation, so WorkField has to work before main starts.
const int kCl1 = WorkField("Cl1");

} // namespace

ProtocolTableModel::ProtocolTableModel(bool byCl1, QObject* parent)
    : QAbstractTableModel(parent), byCl1_(byCl1) {}

void ProtocolTableModel::SetColumns(std::vector<ProtocolColumn> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

void ProtocolTableModel::SetRows(ProtocolRows* rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

// The contents changed behind the same pointer; the empty reset makes the views ask for the row
// count and cells again.
void ProtocolTableModel::Reload() {
    beginResetModel();
    endResetModel();
}

// The number is checked against the present size, so a row kept from before a re-open gives null
// once it lies past the end.
const WorkKey* ProtocolTableModel::KeyAt(int row) const {
    if (!rows_ || row < 0 || static_cast<std::size_t>(row) >= rows_->Size())
        return nullptr;
    return &rows_->Keys()[static_cast<std::size_t>(row)];
}

const WorkRow* ProtocolTableModel::RowAt(int row) const {
    // KeyAt serves as the range check for Row.
    if (!KeyAt(row))
        return nullptr;
    return &rows_->Row(static_cast<std::size_t>(row));
}

int ProtocolTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    if (parent.isValid() || !rows_)
        return 0;
    // Qt counts rows in int, so a larger size is capped.
    return static_cast<int>(std::min<std::size_t>(rows_->Size(), INT_MAX));
}

int ProtocolTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ProtocolTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= static_cast<int>(columns_.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const WorkRow* row = RowAt(index.row());
        if (!row)
            return {};
        return platform::qtText(WorkFieldText(*row, columns_[index.column()].field));
    }
    case Qt::ForegroundRole: {
        const WorkRow* row = byCl1_ ? RowAt(index.row()) : nullptr;
        if (!row)
            return {};
        // An empty Cl1 reads as 0, black.
        const auto cl1 = row->NumAt(kCl1).value_or(0);
        return QBrush(platform::qtColour(static_cast<std::uint32_t>(cl1)));
    }
    case Qt::BackgroundRole:
        return byCl1_ ? QVariant(QBrush(Qt::white)) : QVariant();
    default:
        return {};
    }
}

QVariant ProtocolTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    // Row headers stay blank instead of showing the numbers the base class would supply.
    if (orientation == Qt::Vertical)
        return QString();
    if (section < 0 || section >= static_cast<int>(columns_.size()))
        return {};
    return platform::qtText(columns_[section].title);
}

// The view's model must already have these columns, since a width can only be given to an existing
// header section.
void ApplyColumnWidths(QTableView* view, const std::vector<ProtocolColumn>& columns) {
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        if (columns[i].width > 0)
            view->setColumnWidth(i, columns[i].width);
}

// Widths come in model order even if columns were moved on screen; a view without a model gives an
// empty list.
std::vector<int> ColumnWidths(const QTableView* view) {
    std::vector<int> widths;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return widths;
    for (int i = 0; i < model->columnCount(); ++i)
        widths.push_back(view->columnWidth(i));
    return widths;
}

} // namespace info
