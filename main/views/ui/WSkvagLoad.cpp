// The per-well window's load cycle and its period handlers.
#include "main/store/O_cfg.h"
#include "main/views/ui/FmProgressBar.h"
#include "main/views/ui/ProtocolModels.h"
#include "main/views/ui/WSkvag.h"
#include "main/views/ui/pickdate.h"
#include "platform/qt/messages.h"
#include "platform/qt/text.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <qcustomplot.h>

#include <algorithm>
#include <stdexcept>

namespace info {

namespace {

// The progress window during a load. The bar moves and the window takes input at most every
// 25 ms: a step per record would spend more time repainting than loading.
class QtLoadProgress : public LoadProgress {
public:
    // One object serves one load: done_ starts at zero here and LoadStarted does not reset it, so
    // a second load needs a new object.
    explicit QtLoadProgress(TfmProgressBar& bar) : bar_(bar) {}
    void LoadStarted(std::int64_t records) override {
        bar_.SetText("Загрузка данных");
        bar_.Reset();
        // The bar takes an int, so the 64-bit count is capped at 1 << 30 before the cast:
        // 3,000,000,000 records would not fit and give a maximum of 1,073,741,824. RecordDone and
        // Preparing cap the position the same way, so it cannot pass that limit.
        bar_.SetMax(static_cast<int>(std::min<std::int64_t>(records, 1 << 30)));
        bar_.SetStep(1);
        bar_.show();
        // RecordDone reads elapsed(), which is undefined on a timer never started, so LoadStarted
        // has to come before the first record.
        sincePaint_.start();
    }
    void RecordDone() override {
        ++done_;
        if (sincePaint_.elapsed() >= 25) {
            // The position is the absolute count, not a step, so records passed over between
            // repaints are not lost: a repaint at record 400 and the next at 900 moves the bar
            // straight to 900.
            bar_.SetPosition(static_cast<int>(std::min<std::int64_t>(done_, 1 << 30)));
            sincePaint_.restart();
        }
    }
    void Preparing() override {
        bar_.SetText("Подготовка данных к выводу на экран");
        // Set without the 25 ms test, so the bar catches up with the records done since its last
        // repaint.
        bar_.SetPosition(static_cast<int>(std::min<std::int64_t>(done_, 1 << 30)));
    }

private:
    TfmProgressBar& bar_;
    QElapsedTimer sincePaint_;
    std::int64_t done_ = 0;
};

// Ends the load state however the load ends; a failing load leaves the window usable.
class LoadStateScope {
public:
    explicit LoadStateScope(std::function<void()> leave) : leave_(std::move(leave)) {}
    ~LoadStateScope() {
        if (leave_)
            leave_();
    }
    // Gives up the clean-up when the caller will leave the load state itself; the destructor then
    // finds an empty function and does nothing.
    void Release() { leave_ = nullptr; }
    LoadStateScope(const LoadStateScope&) = delete;
    LoadStateScope& operator=(const LoadStateScope&) = delete;

private:
    std::function<void()> leave_;
};

} // namespace

// Runs in three stages: the period is taken from the edits and entered in the history, the data
// are loaded with the views hidden, and FinishLoad draws the result. A call made while the session
// is busy returns without doing anything.
void TWSkvag::LoadScv(bool reload) {
    BusyGuard busy(session_);
    if (!busy.Acquired())
        return;
    if (reload)
        ReloadPreparation();
    PullEdits();
    // A refused period ends the call before the load state is entered, so the views stay visible
    // and the old data stay in place.
    if (const auto bad = session_.AddDiap()) {
        ShowBadEdit(*bad);
        return;
    }
    // Reached only with an accepted period; after a refusal the operator's text stays as typed for
    // correction.
    PushEdits();
    RebuildMenuDiap();
    TCfg* cfg = Desc();
    if (!cfg)
        throw std::runtime_error("Описание станции не прочитано");

    EnterLoadState();
    // Created right after EnterLoadState, so an exception from any step down to
    // ShowTimelineAndDiagrams still brings back the views and commands. The missing description
    // above throws earlier, when there is nothing to restore yet.
    LoadStateScope leave([this] { LeaveLoadState(); });
    ClearSeries();
    session_.GridMoving = false;
    BuildLegend(); // the channels as the description now has them
    QtLoadProgress progress(Progress());
    LoadWell(Dm(), *cfg, session_, protocols_, progress, LoadObservers);
    ApplyLineType();
    BindChannelSeries();
    // The grids show what the load opened: the parameter table, the event table and the full
    // protocol.
    FillDataTable();
    eventModel_->Reload();
    fullModel_->Reload();
    Progress().SetPosition(Progress().GetMax());
    ShowTimelineAndDiagrams(*cfg);
    // FinishLoad calls LeaveLoadState at its own point, before the charts are drawn; without the
    // release it would run a second time when this scope ends.
    leave.Release();
    FinishLoad();
}

// "Обновить": every channel and telemetry box ticked again and the description read afresh.
void TWSkvag::ReloadPreparation() {
    charts_.Options.ShowLine.fill(true); // first, so the ticks below are not clicks
    for (int i = 0; i < ShowLine->count(); ++i)
        ShowLine->item(i)->setCheckState(Qt::Checked);
    for (int k = 0; k < kTmsCount; ++k)
        if (!TmsBox[k]->isChecked()) { // a box that changes runs its click action
            TmsBox[k]->setChecked(true);
            CheckBoxTmsClick(k);
        }
    RebuildDescription();
    charts_.Chart3Visible = true;
    // Copied from the enabled flags rather than set to true, so a channel whose flag is off stays
    // inactive although its box was ticked above.
    for (int m = 0; m < kChannelCount; ++m)
        charts_.Active[m] = charts_.Data().enabled[m];
    charts_.ZoomBy(100);
    ApplyChartOptions();
    LayoutCharts();
}

void TWSkvag::EnterLoadState() {
    HideViews();
    DisableCommands();
    // The casts give the braced list a single element type, without which the loop could not
    // deduce it. LeaveLoadState does not turn BtLeftVizir, BtRightVizir and BtDelZoom back on;
    // SetBt does, from the chart model, when FinishLoad calls ChartsChanged.
    for (QWidget* w : {static_cast<QWidget*>(BtReDraw), static_cast<QWidget*>(FromCalend),
                       static_cast<QWidget*>(ToCalend), static_cast<QWidget*>(BtDiap),
                       static_cast<QWidget*>(BtBack), static_cast<QWidget*>(BtGo),
                       static_cast<QWidget*>(BtLeftVizir), static_cast<QWidget*>(BtRightVizir),
                       static_cast<QWidget*>(BtZoom), static_cast<QWidget*>(BtDelZoom),
                       static_cast<QWidget*>(BtUnZoom)})
        w->setEnabled(false);
    setCursor(Qt::WaitCursor);
}

void TWSkvag::LeaveLoadState() {
    FromCalend->setEnabled(true);
    ToCalend->setEnabled(true);
    setCursor(Qt::ArrowCursor);
    ShowViews();
    // The period buttons return to what the history allows, not simply to enabled: on the oldest
    // or newest period a step may have nowhere to go.
    BtBack->setEnabled(session_.BackEnabled);
    BtGo->setEnabled(session_.GoEnabled);
    BtDiap->setEnabled(session_.DiapEnabled);
    EnableCommands();
    BtUnZoom->setEnabled(false);
    Progress().hide();
}

// The charts after a load: the whole period, the cursor on the first row, the value scales.
void TWSkvag::FinishLoad() {
    ApplyChartOptions();
    // This is the model's method, not the window's handler of the same name, so nothing is drawn
    // until ChartsChanged below.
    charts_.BtDelZoomClick();
    if (charts_.Options.MaschtY)
        charts_.SetMinMaxY();
    charts_.CheckVizir();
    charts_.BarPosition = 1000;
    // A plot without a mouse cursor of its own shows its parent's, so it follows the wait and
    // arrow cursors set on the window.
    for (QCustomPlot* plot : DBChart)
        plot->unsetCursor();
    // The views must be visible again before ChartsChanged, because ReChart compares the plot
    // areas of visible charts only.
    LeaveLoadState();
    BindGrids(true);
    // The forced repaint matters when the same period is loaded again: the ranges then equal those
    // already shown, and without it only the cursor layer would be redrawn over the old graphs.
    ChartsChanged(ChartOrigin::Load, true);
}

// ShowViews lists the same widgets; one added only here would stay hidden after a load.
void TWSkvag::HideViews() {
    for (QWidget* w : {static_cast<QWidget*>(DBGridEv), static_cast<QWidget*>(sgDataTable),
                       static_cast<QWidget*>(ChartCm), static_cast<QWidget*>(ChartErr), ChartOffOn,
                       PanelGrafik, static_cast<QWidget*>(DBGridFullProtocol)})
        w->setVisible(false);
}

void TWSkvag::ShowViews() {
    for (QWidget* w : {static_cast<QWidget*>(DBGridEv), static_cast<QWidget*>(sgDataTable),
                       static_cast<QWidget*>(ChartCm), static_cast<QWidget*>(ChartErr), ChartOffOn,
                       PanelGrafik, static_cast<QWidget*>(DBGridFullProtocol)})
        w->setVisible(true);
}

// The progress window lets input through during a load, so the commands, tptClose included, are
// switched off. Each one here needs its counterpart in EnableCommands.
void TWSkvag::DisableCommands() {
    for (QWidget* w :
         {static_cast<QWidget*>(BtZoom), static_cast<QWidget*>(tbtParProtReport),
          static_cast<QWidget*>(tbtParReportBreif), static_cast<QWidget*>(tbtParProtExport),
          static_cast<QWidget*>(tbtFullProtReport), static_cast<QWidget*>(tbtFullReportBrief),
          static_cast<QWidget*>(tbtFullProtExport), static_cast<QWidget*>(tbtEventProtExport),
          static_cast<QWidget*>(BtPrn), static_cast<QWidget*>(BtReDraw), PanelUprPar,
          static_cast<QWidget*>(tptClose)})
        w->setEnabled(false);
}

void TWSkvag::EnableCommands() {
    BtZoom->setEnabled(true);
    // The parameter reports, their export and BtPrn need points in the report channel: with a
    // dataCount of 0 these four stay off while the protocol commands come on. The series must
    // therefore be filled before this call.
    const bool rows = ChannelSeries[kReportChannel]->dataCount() > 0;
    for (QToolButton* b : {tbtParProtReport, tbtParProtExport, tbtParReportBreif, BtPrn})
        b->setEnabled(rows);
    BtReDraw->setEnabled(true);
    tbtFullProtReport->setEnabled(true);
    tbtFullReportBrief->setEnabled(true);
    tbtFullProtExport->setEnabled(true);
    tbtEventProtExport->setEnabled(true);
    PanelUprPar->setEnabled(true);
    tptClose->setEnabled(true);
}

TfmProgressBar& TWSkvag::Progress() {
    if (fmProgressBar)
        return *fmProgressBar;
    // The window's own bar is created on first need, when there is no fmProgressBar, and kept for
    // later loads and exports.
    if (!ownProgress_)
        ownProgress_ = new TfmProgressBar(this);
    return *ownProgress_;
}

// ---- periods

void TWSkvag::PullEdits() {
    // The displayed text: the time edits show their blanks as 0, which the text would drop.
    session_.Edits = {FromData->displayText().toStdString(), FromTime->displayText().toStdString(),
                      ToData->displayText().toStdString(), ToTime->displayText().toStdString()};
}

void TWSkvag::PushEdits() {
    FromData->setText(platform::qtText(session_.Edits.FromData));
    FromTime->setText(platform::qtText(session_.Edits.FromTime));
    ToData->setText(platform::qtText(session_.Edits.ToData));
    ToTime->setText(platform::qtText(session_.Edits.ToTime));
}

void TWSkvag::RebuildMenuDiap() {
    // Clearing deletes the menu's old actions along with their connections. Each new action
    // captures its index by value, so the menu has to be rebuilt whenever Periods changes.
    MenuDiap->clear();
    for (int i = 0; i < static_cast<int>(session_.Periods.size()); ++i) {
        QAction* item = MenuDiap->addAction(platform::qtText(DiapCaption(session_.Periods[i])));
        item->setData(i);
        connect(item, &QAction::triggered, this, [this, i] { MenuDiapClick(i); });
    }
    BtBack->setEnabled(session_.BackEnabled);
    BtGo->setEnabled(session_.GoEnabled);
    BtDiap->setEnabled(session_.DiapEnabled);
}

void TWSkvag::ShowBadEdit(PeriodEdit edit) {
    QLineEdit* edits[] = {FromTime, FromData, ToData, ToTime}; // in PeriodEdit order
    QLineEdit* e = edits[static_cast<int>(edit)];
    e->setFocus();
    platform::messageBox(EditError(edit), "Сообщение");
}

void TWSkvag::MenuDiapClick(int tag) {
    // The flag is only tested, not taken, since a history step loads nothing; a click arriving
    // during a load or export is dropped.
    if (!session_.Busy)
        ShowHistoryStep(session_.MenuDiapClick(tag));
}

void TWSkvag::NextPeriod() {
    if (!session_.Busy)
        ShowHistoryStep(session_.NextPeriod());
}

void TWSkvag::PreviousPeriod() {
    if (!session_.Busy)
        ShowHistoryStep(session_.PreviousPeriod());
}

// The edits and the step buttons after a move in the history; nothing is loaded.
void TWSkvag::ShowHistoryStep(bool moved) {
    // When the history did not move, the edits are left alone, so text typed but not yet loaded is
    // not overwritten.
    if (!moved)
        return;
    PushEdits();
    BtBack->setEnabled(session_.BackEnabled);
    BtGo->setEnabled(session_.GoEnabled);
}

void TWSkvag::TimeChange() {
    BtReDraw->setEnabled(true);
}

void TWSkvag::FromCalendClick() {
    PickDate(FromData, "Временной диапазон с ... ");
}

void TWSkvag::ToCalendClick() {
    PickDate(ToData, "Временной диапазон по ...");
}

void TWSkvag::PickDate(QLineEdit* edit, const char* caption) {
    // The calendar opens on the date already in the edit, so text that does not parse is reported
    // and the dialog is not shown.
    const auto date = ParseEditDate(edit->displayText().toStdString());
    if (!date) {
        ShowBadEdit(edit == FromData ? PeriodEdit::FromData : PeriodEdit::ToData);
        return;
    }
    if (!dateForm_)
        dateForm_ = new TBrDateForm(this);
    // One form serves both edits, so its date and title are set before every showing.
    dateForm_->SetDate(*date);
    dateForm_->setWindowTitle(QString::fromUtf8(caption));
    if (dateForm_->exec() != QDialog::Accepted)
        return;
    BtReDraw->setEnabled(true);
    edit->setText(platform::qtText(EditDateText(dateForm_->GetDate())));
}

} // namespace info
