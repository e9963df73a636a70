// The per-well window's CSV exports: the parameter rows, the full protocol and the event
// protocol, each through the save dialog into a file written whole or not at all.
#include "main/store/O_cfg.h"
#include "main/views/ParamTable.h"
#include "main/views/ui/FmProgressBar.h"
#include "main/views/ui/ProtocolModels.h"
#include "main/views/ui/SaveDialog.h"
#include "main/views/ui/WSkvag.h"
#include "platform/qt/messages.h"

#include <QAction>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <system_error>

namespace info {

namespace fs = std::filesystem;

namespace {

// The view of an export is hidden while its rows are written, so that it does not repaint on
// every step; a model given is also detached from its rows. Both come back as they were.
class HiddenView {
public:
    HiddenView(QTableView* view, ProtocolTableModel* detached)
        : view_(view), shown_(!view->isHidden()), model_(detached),
          rows_(detached ? detached->Rows() : nullptr) {
        view_->hide();
        if (model_)
            model_->SetRows(nullptr);
    }
    ~HiddenView() {
        if (model_)
            model_->SetRows(rows_);
        view_->setVisible(shown_);
    }
    HiddenView(const HiddenView&) = delete;
    HiddenView& operator=(const HiddenView&) = delete;

private:
    QTableView* view_;
    bool shown_;
    ProtocolTableModel* model_;
    ProtocolRows* rows_;
};

// The progress window of an export: a step per row, but the bar moves and the window takes
// input at the first row and then at most every 25 ms; a repaint per row would cost more than
// writing the row. Closed however the export ends.
class ExportProgress {
public:
    ExportProgress(TfmProgressBar& bar, std::size_t rows) : bar_(bar) {
        bar_.SetMin(0);
        bar_.SetMax(static_cast<int>(std::min<std::size_t>(rows, 1 << 30)));
        bar_.Reset();
        bar_.SetText(kCsvProgressText);
        bar_.show();
    }
    ~ExportProgress() { bar_.hide(); }
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;

    void StepBy() {
        ++done_;
        if (!sincePaint_.isValid() || sincePaint_.elapsed() >= 25) { // the first row at once
            bar_.SetPosition(static_cast<int>(std::min<std::size_t>(done_, 1 << 30)));
            sincePaint_.restart();
        }
    }

private:
    TfmProgressBar& bar_;
    QElapsedTimer sincePaint_;
    std::size_t done_ = 0;
};

// The grid's columns in the order the operator sees them.
std::vector<ProtocolColumn> ShownColumns(const QTableView* grid) {
    std::vector<ProtocolColumn> columns;
    const auto* model = qobject_cast<const ProtocolTableModel*>(grid->model());
    if (!model)
        return columns;
    const QHeaderView* header = grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && !header->isSectionHidden(logical) &&
            static_cast<std::size_t>(logical) < model->Columns().size())
            columns.push_back(model->Columns()[static_cast<std::size_t>(logical)]);
    }
    return columns;
}

std::size_t ParRowCount(TDM& dm) {
    std::size_t rows = 0;
    dm.ForEachWorkKey(WorkTable::Par, {}, [&](const WorkKey&) { ++rows; });
    return rows;
}

} // namespace

void TWSkvag::ConnectExports() {
    connect(aExportToCsv, &QAction::triggered, this, [this] { ExportToCsv(); });
    connect(aExoprtFullProtocol, &QAction::triggered, this, [this] { ExportFullProtocolToCsv(); });
    connect(aExportEventProtocolToCsv, &QAction::triggered, this,
            [this] { aExportEventProtocolToCsvExecute(); });
}

std::string TWSkvag::CsvFileName(std::string_view prefix) const {
    return info::CsvFileName(session_.Caption, prefix);
}

void TWSkvag::ExportToCsv() {
    BusyGuard busy(session_);
    if (!busy.Acquired())
        return;
    const auto columns = ParamTableColumns(ColumnFile(kParamColumnsFile));
    if (!columns) {
        platform::showMessage(kParamColumnsError);
        return;
    }
    const CsvTable table{*columns, ParRowCount(Dm()),
                         [this](const CsvTable::RowFn& row, WorkFieldSet fields) {
                             Dm().ForEachWork(WorkTable::Par, {}, row, fields);
                         }};
    ExportCsv(kCsvParam, CsvFileName(kCsvParam.prefix), sgDataTable, table);
}

void TWSkvag::ExportFullProtocolToCsv() {
    BusyGuard busy(session_);
    if (!busy.Acquired())
        return;
    ColumnMap map;
    if (ReadColumnMap(ColumnFile(kFullProtocolColumnsFile), map) != 0) {
        platform::showMessage(kCsvColumnMapError);
        map.Clear(); // the export goes on without columns
    }
    // A query never opened has no fields.
    const auto fields = protocols_.Query() ? std::span<const std::string_view>(kWorkFields)
                                           : std::span<const std::string_view>();
    const CsvTable table{FullProtocolCsvColumns(map, fields), protocols_.Full().Size(),
                         [this](const CsvTable::RowFn& row, WorkFieldSet fields) {
                             protocols_.ForEachFullProtocolRow(Dm(), row, fields);
                         }};
    ExportCsv(kCsvFullProtocol, CsvFileName(kCsvFullProtocol.prefix), DBGridFullProtocol, table);
}

void TWSkvag::aExportEventProtocolToCsvExecute() {
    BusyGuard busy(session_);
    if (!busy.Acquired())
        return;
    ExportGridToCsv(DBGridEv, CsvFileName(kCsvEvents.prefix));
}

// The grid's columns and the rows of the protocol it shows, with the event export's messages.
int TWSkvag::ExportGridToCsv(QTableView* grid, const std::string& fileName) {
    CsvTable table{ShownColumns(grid), 0, [](const CsvTable::RowFn&, WorkFieldSet) {}};
    if (grid == DBGridEv) {
        table.rows = protocols_.Events().Size();
        table.forEach = [this](const CsvTable::RowFn& row, WorkFieldSet fields) {
            protocols_.ForEachEventRow(Dm(), row, fields);
        };
    } else if (grid == DBGridFullProtocol) {
        table.rows = protocols_.Full().Size();
        table.forEach = [this](const CsvTable::RowFn& row, WorkFieldSet fields) {
            protocols_.ForEachFullProtocolRow(Dm(), row, fields);
        };
    }
    return ExportCsv(kCsvEvents, fileName, grid, table);
}

// From the dialog on: the file is opened beside its place and written while the view is hidden;
// it takes its place only when every byte of it was written.
int TWSkvag::ExportCsv(const CsvExportKind& kind, const std::string& fileName, QTableView* view,
                       const CsvTable& table) {
    BusyGuard busy(session_);
    std::error_code ec;
    const fs::path folder = fs::current_path(ec);
    // The dialog starts in Out, as the reports' save dialog does.
    const std::optional<fs::path> chosen =
        ExportCsvDialog ? ExportCsvDialog(this, fileName)
                        : ShowExportCsvDialog(this, Desc() ? Desc()->OutDir : "", fileName);
    // A name relative to where the dialog left off; then the program's folder as before.
    const fs::path file = chosen ? fs::absolute(*chosen, ec) : fs::path();
    CsvFile out;
    const bool opened = chosen && out.Open(file);
    fs::current_path(folder, ec);
    if (!chosen) {
        if (!kind.cancelled.empty())
            platform::showMessage(kind.cancelled);
        return -1;
    }
    if (!opened) {
        platform::showMessage(CsvOpenFailure(kind, file, out.Error()));
        return -1;
    }
    bool written = false;
    {
        HiddenView hidden(view, view == DBGridFullProtocol ? fullModel_ : nullptr);
        ExportProgress progress(Progress(), table.rows);
        written = WriteCsvTable(out, session_.Caption, table, [&] { progress.StepBy(); });
    }
    // The protocols' grids go back to their first row, as their source did.
    if (view != sgDataTable && view->model() && view->model()->rowCount() > 0)
        view->setCurrentIndex(view->model()->index(0, 0));
    if (!written) {
        platform::showMessage(kCsvNotSaved);
        return -1;
    }
    return 0;
}

} // namespace info
