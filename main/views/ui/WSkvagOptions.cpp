// The option panel of the chart page: the channels and telemetry drawn, their marks, value
// scales, stair lines, grids, and the stacking of the charts that follows from them.
#include "main/views/ui/ChartWidgets.h"
#include "main/views/ui/WSkvag.h"

#include <QCheckBox>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace info {

namespace {

// Every series is made as a MarkedGraph (BuildChartPage).
MarkedGraph* marked(QCPGraph* g) {
    return static_cast<MarkedGraph*>(g);
}

bool ticked(const QListWidget* list, int row) {
    return list->item(row)->checkState() == Qt::Checked;
}

// The main chart without series of its own keeps only its time axis.
constexpr int kAxisOnlyHeight = 40;

} // namespace

// The page's options onto the series and axes.
void TWSkvag::ApplyChartOptions() {
    for (int m = 0; m < kChannelCount; ++m) {
        ChannelSeries[m]->setVisible(charts_.Active[m]);
        marked(ChannelSeries[m])->SetMarks(charts_.ChannelMarks(m));
    }
    for (int k = 0; k < kTmsCount; ++k) {
        TmsSeries[k]->setVisible(charts_.Options.Tms[k]);
        marked(TmsSeries[k])->SetMarks(charts_.Options.TmsMark[k]);
    }
    for (int c = 0; c < kChartCount; ++c)
        if (static_cast<Chart>(c) != Chart::DBChart8)
            DBChart[c]->yAxis->grid()->setVisible(charts_.Options.Setka);
    ApplyLineType();
}

void TWSkvag::ApplyLineType() {
    const auto style = charts_.Options.TipLine ? QCPGraph::lsStepLeft : QCPGraph::lsLine;
    for (QCPGraph* g : ChannelSeries)
        g->setLineStyle(style);
    for (QCPGraph* g : TmsSeries)
        g->setLineStyle(style);
}

void TWSkvag::SetMinMaxY() {
    if (!charts_.Options.MaschtY)
        return; // fixed ranges stand while automatic scaling is off
    charts_.SetMinMaxY();
    ApplyRanges();
}

void TWSkvag::ShowLineClick(int row) {
    if (row < 0 || ticked(ShowLine, row) == charts_.Options.ShowLine[row])
        return; // not a change of the tick
    charts_.ShowLineClick(row, ticked(ShowLine, row));
    ApplyChartOptions();
    LayoutCharts();
}

void TWSkvag::MarkPointClick(int row) {
    if (row < 0 || ticked(MarkPoint, row) == charts_.Options.MarkPoint[row])
        return;
    charts_.MarkPointClick(row, ticked(MarkPoint, row));
    CBMark->setChecked(charts_.Options.CBMark); // set, not clicked: its action does not run
    ApplyChartOptions();
    ChartsChanged(ChartOrigin::Options, true);
}

void TWSkvag::CBMarkClick() {
    charts_.CBMarkClick(CBMark->isChecked());
    {
        const QSignalBlocker quiet(MarkPoint);
        for (int i = 0; i < MarkPoint->count(); ++i)
            MarkPoint->item(i)->setCheckState(charts_.Options.MarkPoint[i] ? Qt::Checked
                                                                           : Qt::Unchecked);
    }
    for (int k = 0; k < kTmsCount; ++k)
        TmsMarkBox[k]->setChecked(charts_.Options.TmsMark[k]);
    ApplyChartOptions();
    ChartsChanged(ChartOrigin::Options, true);
}

void TWSkvag::CheckBoxTmsClick(int k) {
    charts_.Options.Tms[k] = TmsBox[k]->isChecked();
    ApplyChartOptions();
    LayoutCharts();
}

void TWSkvag::CheckBoxTmsMarkClick(int k) {
    charts_.Options.TmsMark[k] = TmsMarkBox[k]->isChecked();
    ApplyChartOptions();
    ChartsChanged(ChartOrigin::Options, true);
}

void TWSkvag::CBsetkaClick() {
    charts_.Options.Setka = CBsetka->isChecked();
    ApplyChartOptions();
    ChartsChanged(ChartOrigin::Options, true);
}

void TWSkvag::CheckBoxTipLineClick() {
    charts_.Options.TipLine = CheckBoxTipLine->isChecked();
    ApplyLineType();
    ChartsChanged(ChartOrigin::Options, true);
}

void TWSkvag::CheckBoxMaschtYClick() {
    charts_.Options.MaschtY = CheckBoxMaschtY->isChecked();
    if (charts_.Options.MaschtY)
        charts_.SetMinMaxY();
    else
        charts_.ApplyFixedRanges();
    ChartsChanged(ChartOrigin::Options, true);
}

// The charts that have series drawn share the column; the cursor is then shown again.
void TWSkvag::LayoutCharts() {
    const ChartLayout layout = charts_.Layout();
    ApplyLayout(layout);
    if (layout.stacked)
        charts_.NudgeCursor();
    ChartsChanged(ChartOrigin::Options, true);
}

// Slots become equal stretch in the page's column: the 560 pixels of the layout scale to the
// column's height. A main chart without series of its own stays as a strip with its time axis.
void TWSkvag::ApplyLayout(const ChartLayout& layout) {
    auto* stack = static_cast<QVBoxLayout*>(PanelGrafik->layout());
    for (int c = 0; c < kChartCount; ++c) {
        const Chart id = static_cast<Chart>(c);
        if (id == Chart::DBChart8)
            continue;
        QCustomPlot* plot = DBChart[c];
        const ChartPlace& p = layout.chart[c];
        plot->setVisible(p.visible);
        if (layout.stacked && p.height)
            stack->setStretchFactor(plot, *p.height);
        if (id != Chart::DBChart1)
            continue;
        plot->setMaximumHeight(p.shown ? QWIDGETSIZE_MAX : kAxisOnlyHeight);
        if (!p.shown)
            stack->setStretchFactor(plot, 0);
        plot->yAxis->setVisible(p.shown);
        plot->yAxis2->setVisible(p.shown);
        if (layout.stacked)
            plot->yAxis2->grid()->setVisible(layout.chart1RightGrid);
    }
    // The new heights now, so that the charts are drawn and aligned at their final size.
    stack->activate();
}

} // namespace info
