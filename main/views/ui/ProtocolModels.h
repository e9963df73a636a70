#pragma once
// Grids over the rows of the protocols: one model row per row of the protocol, each cell read
// when the view shows it, so that 100,000 rows open at once cost a key per row.
// Qt first: moc cannot parse the standard headers that come before it otherwise.
#include <QAbstractTableModel>

#include "main/views/Protocols.h"

#include <vector>

class QTableView;

namespace info {

class ProtocolTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // byCl1: the text in the row's Cl1 colour on white (a selected row keeps the view's
    // highlight colours).
    explicit ProtocolTableModel(bool byCl1, QObject* parent = nullptr);

    void SetColumns(std::vector<ProtocolColumn> columns);
    const std::vector<ProtocolColumn>& Columns() const { return columns_; }
    // The rows shown; null detaches the grid from its rows (the columns stay).
    void SetRows(ProtocolRows* rows);
    ProtocolRows* Rows() const { return rows_; }
    // Shows the rows again after they were re-opened.
    void Reload();

    // The protocol row behind a model row; null outside the rows.
    const WorkKey* KeyAt(int row) const;
    const WorkRow* RowAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    bool byCl1_;
    std::vector<ProtocolColumn> columns_;
    ProtocolRows* rows_ = nullptr;
};

// The columns' widths given by the layout (0 keeps the view's default).
void ApplyColumnWidths(QTableView* view, const std::vector<ProtocolColumn>& columns);
// The current width of each model column.
std::vector<int> ColumnWidths(const QTableView* view);

} // namespace info
