// The per-well window's protocols: the event grid, the full-protocol grid, the parameter table
// and their column files.
#include "main/store/Session.h"
#include "main/views/ParamTable.h"
#include "main/views/ui/ProtocolModels.h"
#include "main/views/ui/WSelData.h"
#include "main/views/ui/WSkvag.h"
#include "platform/paths.h"
#include "platform/qt/messages.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

#include <stdexcept>

namespace info {

namespace {

TCfg& Described(TCfg* cfg) {
    if (!cfg)
        throw std::runtime_error("Описание станции не прочитано");
    return *cfg;
}

// The grid columns as the column files know them: field name and width.
std::vector<GridColumn> GridColumns(const QTableView* view, const ProtocolTableModel& model) {
    std::vector<GridColumn> grid;
    const std::vector<int> widths = ColumnWidths(view);
    for (std::size_t i = 0; i < model.Columns().size() && i < widths.size(); ++i) {
        const int field = model.Columns()[i].field;
        if (field >= 0)
            grid.push_back({std::string(kWorkFields[static_cast<std::size_t>(field)]), widths[i]});
    }
    return grid;
}

} // namespace

void TWSkvag::BuildProtocolGrids() {
    eventModel_ = new ProtocolTableModel(true, this);
    eventModel_->SetColumns(EventGridColumns());
    DBGridEv->setModel(eventModel_);
    ApplyColumnWidths(DBGridEv, eventModel_->Columns());
    DBGridEv->horizontalHeader()->setStretchLastSection(true);

    fullModel_ = new ProtocolTableModel(true, this);
    DBGridFullProtocol->setModel(fullModel_);

    // Column 0 of the table is fixed and empty: the row header, 11 pixels wide.
    paramModel_ = new ProtocolTableModel(false, this);
    sgDataTable->setModel(paramModel_);
    sgDataTable->verticalHeader()->show();
    sgDataTable->verticalHeader()->setFixedWidth(kParamFixedColumnWidth);
    sgDataTable->horizontalHeader()->setSectionsMovable(true);
    sgDataTable->horizontalHeader()->setDefaultSectionSize(60);
    for (QTableView* grid : {DBGridEv, DBGridFullProtocol, sgDataTable}) {
        // The column files give widths in pixels for a small grid font.
        QFont font = grid->font();
        font.setPixelSize(11);
        font.setStretch(QFont::SemiCondensed);
        grid->setFont(font);
        grid->horizontalHeader()->setFont(font);
        grid->horizontalHeader()->setHighlightSections(false);
        grid->verticalHeader()->setDefaultSectionSize(17);
        grid->verticalHeader()->setMinimumSectionSize(17);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setWordWrap(false);
    }
    connect(aSetupReportFullProtocol, &QAction::triggered, this,
            [this] { SetupReportFullProtocol(); });
}

void TWSkvag::DetachProtocolGrids() {
    for (ProtocolTableModel* model : {eventModel_, fullModel_, paramModel_})
        model->SetRows(nullptr);
}

std::filesystem::path TWSkvag::ColumnFile(std::string_view name) const {
    return ColumnFilePath(platform::programDir(info_.ProgramPath()), name);
}

// ---- the event table and the full protocol

void TWSkvag::BtData(bool IsPar) {
    protocols_.BtData(Dm(), Described(Desc()), session_, IsPar);
    eventModel_->Reload();
    fullModel_->Reload();
}

PeriodBound TWSkvag::GetFiltr() const {
    return info::GetFiltr(session_);
}

void TWSkvag::CloseEventTable() {
    protocols_.CloseEvents();
    eventModel_->Reload();
}

void TWSkvag::SelGridEv(const platform::DateTime& dt_) {
    if (!protocols_.Events().IsOpen() || eventModel_->Rows() == nullptr)
        return;
    const auto row = SelGridEvRow(protocols_.Events().Keys(), dt_);
    if (!row)
        return;
    session_.GridMoving = true;
    const QModelIndex index = eventModel_->index(static_cast<int>(*row), 0);
    DBGridEv->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
    DBGridEv->scrollTo(index);
    session_.GridMoving = false;
}

void TWSkvag::BindGrids(bool on) {
    if (on) {
        eventModel_->SetRows(&protocols_.Events());
        BindFullProtocolGrid();
    } else {
        UnbindFullProtocolGrid();
        eventModel_->SetRows(nullptr);
    }
}

void TWSkvag::BindFullProtocolGrid() {
    const auto file = ColumnFile(kFullProtocolColumnsFile);
    std::vector<FieldParam_T> configured;
    if (ApplyFullProtocolColumns(file, kWorkFields, configured) != 0)
        platform::showMessage("Остутствует файл конфигураци: " + file.string());
    fullModel_->SetColumns(FullProtocolGridColumns(configured));
    fullModel_->SetRows(&protocols_.Full());
    ApplyColumnWidths(DBGridFullProtocol, fullModel_->Columns());
}

// The columns stay, so that their widths can still be saved.
void TWSkvag::UnbindFullProtocolGrid() {
    fullModel_->SetRows(nullptr);
}

// "Настройка отчета": the operator's choice of events decides which parameter rows the full
// protocol shows; the grid shows it again after the next load.
void TWSkvag::SetupReportFullProtocol() {
    if (session_.Busy)
        return;
    BusyGuard busy(session_);
    SaveFullProtocolColumns();
    UnbindFullProtocolGrid();
    ShowWSelData();
    session_.ParFilter = ParFilterOf(ExcludedIds(EventChoiceLeftOut(Described(Desc()))));
    session_.EventTableStale = true;
    BtData(false);
}

void TWSkvag::SaveFullProtocolColumns() {
    // A query never opened has no fields: nothing is written then.
    const std::span<const std::string_view> fields =
        protocols_.Query() ? std::span<const std::string_view>(kWorkFields)
                           : std::span<const std::string_view>();
    info::SaveFullProtocolColumns(ColumnFile(kFullProtocolColumnsFile), fields,
                                  GridColumns(DBGridFullProtocol, *fullModel_));
}

// ---- the parameter table

// The rows of Par that the load opened, in the columns of the column file.
void TWSkvag::FillDataTable() {
    paramModel_->SetRows(nullptr);
    const auto columns = ParamTableColumns(ColumnFile(kParamColumnsFile));
    if (!columns) {
        platform::showMessage(kParamColumnsError);
        return;
    }
    paramModel_->SetColumns(*columns);
    paramModel_->SetRows(&protocols_.Par());
    ApplyColumnWidths(sgDataTable, paramModel_->Columns());
}

void TWSkvag::SaveParamColumns() {
    info::SaveParamColumns(ColumnFile(kParamColumnsFile), ColumnWidths(sgDataTable));
}

} // namespace info
