// The reports of the per-well window: the full protocol, the parameter protocol and the chart
// report, each taken from the window's rows when launched and shown in the preview.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/views/ui/ReportPainter.h"
#include "main/views/ui/WPrev.h"
#include "main/views/ui/WSkvag.h"
#include "platform/qt/app_errors.h"
#include "platform/qt/colour.h"
#include "platform/qt/messages.h"
#include "platform/qt/window_util.h"

#include <QAction>
#include <QToolButton>
#include <qcustomplot.h>

namespace info {

namespace {

constexpr const char* kNoData = "  За выбранный период нет данных ";
// Left edges of the first telemetry column: on a landscape page, and past a portrait one.
constexpr double kLandscapeLabel = 734, kLandscapeField = 742, kPastPortrait = 800;

void NoDataMessage() {
    platform::messageBox(kNoData, "Сообщение", platform::MsgButtons::Ok);
}

// A handler's failure goes to the window's "Warning" box like any other.
template <class F> auto Guarded(F handler) {
    return [handler] {
        try {
            handler();
        } catch (...) {
            platform::handleUncaught(std::current_exception());
        }
    };
}

AxisRange RangeOf(const QCPAxis* axis) {
    return {axis->range().lower, axis->range().upper};
}

} // namespace

void TWSkvag::ConnectReports() {
    connect(aShowFullProtocol, &QAction::triggered, this, Guarded([this] { FullPrt(); }));
    connect(aShowFullProtBrief, &QAction::triggered, this,
            Guarded([this] { aShowFullProtBriefExecute(); }));
    connect(aShowParamProtocol, &QAction::triggered, this, Guarded([this] { ParPrt(); }));
    connect(aShowParamProtBrief, &QAction::triggered, this,
            Guarded([this] { aShowParamProtBriefExecute(); }));
    connect(BtPrn, &QToolButton::clicked, this, Guarded([this] { BtPrnClick(); }));
}

void TWSkvag::FullPrt() {
    ShowFullReport(true);
}
void TWSkvag::aShowFullProtBriefExecute() {
    ShowFullReport(false);
}
void TWSkvag::ParPrt() {
    ShowParReport(true);
}
void TWSkvag::aShowParamProtBriefExecute() {
    ShowParReport(false);
}

TWPrev& TWSkvag::Preview() {
    if (!WPrev)
        WPrev = new TWPrev(this); // a child, so that it works beside this modal window
    WPrev->SaveFolder = Desc() ? Desc()->OutDir : std::string();
    return *WPrev;
}

ReportFooter TWSkvag::Footer() {
    return {platform::DateTime::now(), Dm().BossName()};
}

// Shows the preview with the report: BtSave for the protocols only; the pages are counted at
// the next idle moment.
void TWSkvag::ShowReport(std::shared_ptr<ReportDocument> document, bool protocol) {
    TWPrev& preview = Preview();
    preview.ShowSaveButton(protocol);
    preview.setWindowState(Qt::WindowMaximized);
    platform::bringToFront(&preview); // also when it stood open behind this window
    preview.PagesCounted = false;
    preview.ReportPreview(std::move(document), protocol);
}

void TWSkvag::ShowFullReport(bool full) {
    if (session_.Busy)
        return;
    Preview();
    if (!WRFull)
        WRFull = std::make_unique<TWRFull>();
    WRFull->SetLandscape(full);
    WRFull->QRLabel25().x = full ? kLandscapeLabel : kPastPortrait;
    WRFull->QRDBText23().x = full ? kLandscapeField : kPastPortrait;
    // The rows of the full protocol as the grid holds them, taken once; the grid keeps its row.
    ReportRows rows = ProtocolReportRows();
    protocols_.ForEachFullProtocolRow(Dm(), [&](const WorkRow& row) { rows.Add(row); });
    if (rows.Empty()) {
        NoDataMessage();
        return;
    }
    WRFull->LPeriod().text =
        ProtocolPeriodText(rows.DT(0).value_or(platform::DateTime{}),
                           rows.DT(rows.Size() - 1).value_or(platform::DateTime{}));
    WRFull->LPage().text = PageCaption(session_.Caption);
    WRFull->ChildHead().enabled = false;
    WRFull->ChildHeadTMS().enabled = false;
    SetFooter(WRFull->Report, Footer());
    ShowReport(WRFull->Generate(std::move(rows), ReportTextMeasure()), true);
}

void TWSkvag::ShowParReport(bool full) {
    if (session_.Busy)
        return;
    Preview();
    if (!WRPar)
        WRPar = std::make_unique<TWRPar>();
    WRPar->SetLandscape(full);
    WRPar->QRLabel10().x = full ? kLandscapeLabel : kPastPortrait;
    WRPar->QRDBText10().enabled = true;
    // Every Par row of the period, ParFilter or not.
    ReportRows rows = ProtocolReportRows();
    Dm().ForEachWork(WorkTable::Par, GetFiltr().Filter("DT"),
                     [&](const WorkRow& row) { rows.Add(row); });
    if (rows.Empty()) {
        NoDataMessage();
        return;
    }
    WRPar->LPeriod().text =
        ProtocolPeriodText(rows.DT(0).value_or(platform::DateTime{}),
                           rows.DT(rows.Size() - 1).value_or(platform::DateTime{}));
    WRPar->LPage().text = PageCaption(session_.Caption);
    WRPar->ChildHeadTMS().enabled = false;
    SetFooter(WRPar->Report, Footer());
    ShowReport(WRPar->Generate(std::move(rows), ReportTextMeasure()), true);
}

void TWSkvag::BtPrnClick() {
    if (session_.Busy)
        return;
    Preview();
    if (!WRGraf)
        WRGraf = std::make_unique<TWRGraf>();
    DataGraf();
    WRGraf->LayoutPrintCharts(charts_);
    if (!HasReportPoints(WRGraf->Charts)) {
        NoDataMessage();
        return;
    }
    SetFooter(WRGraf->Report, Footer());
    ShowReport(WRGraf->Generate(ReportTextMeasure()), false);
}

// The chart report takes the charts as they stand: the time axis of DBChart1 (a zoomed chart
// prints its zoomed span), the left axes, the series with their data and colours.
void TWSkvag::DataGraf() {
    ScreenCharts screen;
    const QCustomPlot* main = DBChart[static_cast<int>(Chart::DBChart1)];
    screen.time = MakeTimeRange(main->xAxis->range().lower, main->xAxis->range().upper);
    for (int c = 0; c < kChartCount; ++c)
        screen.left[static_cast<std::size_t>(c)] = RangeOf(DBChart[c]->yAxis);
    screen.chart1Right = RangeOf(main->yAxis2);
    for (int m = 0; m < kChannelCount; ++m)
        screen.colour[static_cast<std::size_t>(m)] =
            platform::tColour(ChannelSeries[m]->pen().color());
    WRGraf->Charts = info::DataGraf(charts_, screen);
    WRGraf->LPeriod().text = ChartPeriodText(screen.time);
    WRGraf->LPage().text = PageCaption(session_.Caption);
}

} // namespace info
