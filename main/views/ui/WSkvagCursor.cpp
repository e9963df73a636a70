// The chart page's cursor, zoom and scroll bar, and the event grid's click that moves it. Each
// handler forwards to the page model and then shows the settled model once (ChartsChanged):
// the charts are drawn again only when their ranges changed, else only the cursor layer.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/views/ui/ChartWidgets.h"
#include "main/views/ui/ProtocolModels.h"
#include "main/views/ui/WSkvag.h"
#include "platform/qt/colour.h"
#include "platform/qt/text.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>
#include <qcustomplot.h>

#include <cmath>
#include <limits>
#include <set>

namespace info {

namespace {

QCustomPlot* chart(const std::array<QCustomPlot*, kChartCount>& charts, Chart c) {
    return charts[static_cast<int>(c)];
}

QCPAxis* valueAxis(const std::array<QCustomPlot*, kChartCount>& charts, ChartAxis a) {
    switch (a) {
    case ChartAxis::Chart1Left:
        return chart(charts, Chart::DBChart1)->yAxis;
    case ChartAxis::Chart1Right:
        return chart(charts, Chart::DBChart1)->yAxis2;
    case ChartAxis::Chart2Left:
        return chart(charts, Chart::DBChart2)->yAxis;
    case ChartAxis::Chart3Left:
        return chart(charts, Chart::DBChart3)->yAxis;
    case ChartAxis::Chart3Right:
        return chart(charts, Chart::DBChart3)->yAxis2;
    case ChartAxis::Chart4Left:
        return chart(charts, Chart::DBChart4)->yAxis;
    case ChartAxis::Chart4Right:
        return chart(charts, Chart::DBChart4)->yAxis2;
    case ChartAxis::Chart5Left:
        return chart(charts, Chart::DBChart5)->yAxis;
    case ChartAxis::Chart6Left:
        return chart(charts, Chart::DBChart6)->yAxis;
    case ChartAxis::Chart7Left:
        return chart(charts, Chart::DBChart7)->yAxis;
    }
    return nullptr;
}

// Every chart of the page is a TimeChart (BuildChartPage).
CursorLine* cursorOf(QCustomPlot* plot) {
    return static_cast<TimeChart*>(plot)->Cursor();
}

// The mask is white on an ordinary point and red at a fault: on the white plot area the line
// is black or red.
QColor cursorColour(TColor mask) {
    return mask == tcolor::clWhite ? QColor(Qt::black) : platform::qtColour(mask);
}

std::vector<std::pair<QString, QColor>> qtLines(const std::vector<ReadoutLine>& lines) {
    std::vector<std::pair<QString, QColor>> out;
    out.reserve(lines.size());
    for (const ReadoutLine& l : lines)
        out.emplace_back(platform::qtText(l.text), platform::qtColour(l.colour));
    return out;
}

} // namespace

void TWSkvag::ChartsChanged(ChartOrigin origin, bool repaint) {
    const ChartPage::Settled s = charts_.Settle(origin);
    const ShownRanges now{charts_.Time, charts_.Value, charts_.Format.labels};
    const bool changed = !shown_ || *shown_ != now;
    if (changed) {
        ApplyRanges();
        SetFormatX();
    }
    if (changed || repaint)
        ReChart();
    if (s.points)
        ShowVizir();
    else
        SelValTMS->Clear(); // no point: no telemetry is current
    DrawVizir();
    if (s.gridTime)
        SelGridEv(ChartKeyTime(*s.gridTime));
    if (s.barSynced)
        SyncHorizBar();
    SetBt();
}

// The model's ranges onto the axes; what the charts show is remembered, so that a move of the
// cursor alone repaints only the cursor layers.
void TWSkvag::ApplyRanges() {
    shown_ = ShownRanges{charts_.Time, charts_.Value, charts_.Format.labels};
    if (!charts_.TimeAutomatic)
        for (QCustomPlot* plot : DBChart)
            plot->xAxis->setRange(charts_.Time.min, charts_.Time.max);
    for (std::size_t i = 0; i < ChartAxisCount; ++i) {
        QCPAxis* axis = valueAxis(DBChart, static_cast<ChartAxis>(i));
        if (charts_.ValueAutomatic[i])
            axis->rescale(true);
        else
            axis->setRange(charts_.Value[i].min, charts_.Value[i].max);
    }
}

void TWSkvag::ReChart() {
    // A chart lays out its margins from the others' last drawing, so a change of label widths
    // needs a second pass before every plot area lines up.
    for (int pass = 0; pass < 2; ++pass) {
        for (QCustomPlot* plot : DBChart)
            plot->replot();
        std::set<int> lefts, rights;
        for (QCustomPlot* plot : DBChart) {
            if (!plot->isVisible())
                continue;
            lefts.insert(plot->axisRect()->left());
            rights.insert(plot->axisRect()->right());
        }
        if (lefts.size() <= 1 && rights.size() <= 1)
            break;
    }
    session_.VizirX = cursorOf(chart(DBChart, Chart::DBChart1))->X();
}

bool TWSkvag::CheckVizir() {
    return charts_.CheckVizir();
}

ReadoutRecord TWSkvag::ParRecord(int index) {
    ReadoutRecord rec;
    const auto& ids = charts_.Data().id;
    if (index < 0 || index >= static_cast<int>(ids.size()))
        return rec;
    static const int riz = WorkField("Riz"), u2 = WorkField("U2"), un = WorkField("UN"),
                     uip = WorkField("UIp"), uzp = WorkField("UZp"), uin = WorkField("UIn"),
                     uzn = WorkField("UZn"), tag = WorkField("Tag");
    Dm().ForEachWork(WorkTable::Par,
                     platform::sql::Filter().eq("Id_data", std::int64_t{ids[index]}),
                     [&](const WorkRow& row) {
                         rec.Id = row.Id;
                         rec.Par = row.Par;
                         rec.Regim = row.Regim;
                         rec.Riz = row.NumAt(riz);
                         rec.U2 = row.NumAt(u2);
                         rec.UN = row.NumAt(un);
                         rec.UIp = row.NumAt(uip);
                         rec.UZp = row.NumAt(uzp);
                         rec.UIn = row.NumAt(uin);
                         rec.UZn = row.NumAt(uzn);
                         rec.Tag = row.NumAt(tag);
                     });
    return rec;
}

// The read-out of the point the cursor shows: channel values, telemetry, heading, set points
// and date.
void TWSkvag::ShowVizir() {
    const int index = charts_.VizirIndex;
    std::array<std::string, kChannelCount> units;
    for (int m = 0; m < kChannelCount; ++m)
        if (const TPar* p = ChannelParam(Desc(), session_.ChannelPar[m]))
            units[m] = p->ed;
    const Readout r = MakeReadout(charts_.ValuesAt(index), ParRecord(index), units);
    SelValVD->SetLines(qtLines(r.SelValVD));
    SelValTMS->SetLines(qtLines(r.SelValTMS));
    LName->setText(platform::qtText(r.LName));
    for (int i = 0; i < 6; ++i)
        U[i]->setText(platform::qtText(r.U[i]));
    LValVizir1->setText(platform::qtText(r.LValVizir1));
    session_.VizirXorColor = r.VizirXorColor;
}

// The cursor line at the shown point on every chart; the graphs are not drawn again.
void TWSkvag::DrawVizir() {
    const auto& x = charts_.Data().x;
    const int index = charts_.VizirIndex;
    const double key = index >= 0 && index < static_cast<int>(x.size())
                           ? x[index]
                           : std::numeric_limits<double>::quiet_NaN();
    const QColor colour = cursorColour(session_.VizirXorColor);
    for (QCustomPlot* plot : DBChart)
        cursorOf(plot)->Set(key, colour);
    session_.VizirX = cursorOf(chart(DBChart, Chart::DBChart1))->X();
}

void TWSkvag::SetFormatX() {
    for (Chart c : {Chart::DBChart1, Chart::DBChart8}) {
        QCustomPlot* plot = chart(DBChart, c);
        auto ticker = plot->xAxis->ticker().dynamicCast<PatternTicker>();
        if (ticker)
            ticker->SetPattern(charts_.Format.labels);
        plot->xAxis->setLabel(platform::qtText(charts_.Format.title));
    }
}

void TWSkvag::SyncHorizBar() {
    const QSignalBlocker quiet(HorizBar); // setting the bar is not the operator moving it
    const BarSteps steps = charts_.HorizBarSteps();
    HorizBar->setSingleStep(steps.small);
    HorizBar->setPageStep(steps.large);
    HorizBar->setValue(charts_.BarPosition);
}

void TWSkvag::SetBt() {
    const ChartButtons& b = charts_.Buttons;
    BtZoom->setEnabled(b.BtZoom);
    BtUnZoom->setEnabled(b.BtUnZoom);
    BtDelZoom->setEnabled(b.BtDelZoom);
    BtLeftVizir->setEnabled(b.BtLeftVizir);
    BtRightVizir->setEnabled(b.BtRightVizir);
    HorizBar->setEnabled(b.HorizBar);
}

// ---- zoom and scroll

void TWSkvag::Zoom(double from, double to) {
    charts_.Zoom(MakeTimeRange(from, to));
    ChartsChanged(ChartOrigin::Mouse);
}

void TWSkvag::BtZoomClick() {
    charts_.BtZoomClick();
    ChartsChanged(ChartOrigin::Buttons);
}

void TWSkvag::BtUnZoomClick() {
    charts_.BtUnZoomClick();
    ChartsChanged(ChartOrigin::Buttons);
}

void TWSkvag::BtDelZoomClick() {
    charts_.BtDelZoomClick();
    ChartsChanged(ChartOrigin::Buttons);
}

void TWSkvag::BtLeftVizirClick() {
    charts_.BtLeftVizirClick();
    ChartsChanged(ChartOrigin::Buttons);
}

void TWSkvag::BtRightVizirClick() {
    charts_.BtRightVizirClick();
    ChartsChanged(ChartOrigin::Buttons);
}

void TWSkvag::HorizBarChange(int position) {
    if (!HorizBar->isEnabled())
        return;
    charts_.HorizBarChange(position);
    ChartsChanged(ChartOrigin::ScrollBar);
}

// The right button inside a plot area puts the cursor on the first point at or after the
// time under it; the left button drags the zoom rectangle (TimeChart).
void TWSkvag::FormMouseDown(Chart c, Qt::MouseButton button, QPoint pos) {
    if (button != Qt::RightButton)
        return;
    QCustomPlot* plot = chart(DBChart, c);
    if (!plot->axisRect()->rect().contains(pos))
        return;
    if (charts_.RightClick(plot->xAxis->pixelToCoord(pos.x())))
        ChartsChanged(ChartOrigin::Mouse);
}

// ---- the event grid

void TWSkvag::DBGridEvCellClick(const QModelIndex& index) {
    if (session_.GridMoving || !index.isValid() || !eventModel_)
        return;
    const WorkKey* key = eventModel_->KeyAt(index.row());
    if (!key || key->DT == WorkKey::kNoDT)
        return;
    if (charts_.GridClick(ChartKey(platform::DateTime::fromMsecs(key->DT))))
        ChartsChanged(ChartOrigin::Grid);
}

} // namespace info
