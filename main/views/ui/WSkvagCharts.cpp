// The chart page of the per-well window: the eight stacked charts with their series, the
// option panel beside them, and the binding of the channel series to the loaded Par rows.
#include "main/store/O_cfg.h"
#include "main/views/ui/ChartWidgets.h"
#include "main/views/ui/DiagramViews.h"
#include "main/views/ui/TimelineView.h"
#include "main/views/ui/WSkvag.h"
#include "platform/qt/colour.h"
#include "platform/qt/text.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace info {

namespace {

TimeRange PeriodRange(const PeriodBound& b) {
    return MakeTimeRange(ChartKey(b.Start()), ChartKey(b.End()));
}

constexpr int kStripHeight = 22; // DBChart8
constexpr int kPanelWidth = 250;

// The height a chart needs so that the titles of its value axes, which run along its plot area,
// are not cut: the longest of them and the margins above and below the plot area as its last
// layout made them (the main chart's holds the time axis).
int TitleRoom(const QCustomPlot& plot) {
    int longest = 0;
    for (const QCPAxis* axis : {plot.yAxis, plot.yAxis2})
        if (axis->visible() && !axis->label().isEmpty())
            longest =
                std::max(longest, QFontMetrics(axis->labelFont()).horizontalAdvance(axis->label()));
    const QMargins margins = plot.axisRect()->margins();
    return longest + margins.top() + margins.bottom() + 2;
}

QCustomPlot* makeChart(Chart id, QWidget* parent) {
    auto* plot = new TimeChart(parent);
    plot->setObjectName(QString::fromLatin1(kChartNames[static_cast<int>(id)].data()));
    plot->setMinimumHeight(kStripHeight);
    QFont small = plot->font();
    small.setPointSize(7);
    auto* rect = plot->axisRect();
    rect->setAutoMargins(QCP::msLeft | QCP::msRight | QCP::msTop | QCP::msBottom);
    rect->setMinimumMargins(QMargins(0, 4, 0, 2));
    QSharedPointer<PatternTicker> ticker(new PatternTicker);
    ticker->setDateTimeSpec(Qt::UTC); // keys are naive local times read as UTC
    plot->xAxis->setTicker(ticker);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis, plot->yAxis2}) {
        axis->setTickLabelFont(small);
        axis->setLabelFont(small);
    }
    // Only the main chart labels the shared time axis.
    plot->xAxis->setTickLabels(id == Chart::DBChart1);
    plot->yAxis->setLabel(platform::qtText(kChartTitles[static_cast<int>(id)]));
    if (id == Chart::DBChart8) {
        plot->setFixedHeight(kStripHeight);
        plot->xAxis->setVisible(false);
        plot->yAxis->setTickLabels(false);
        plot->yAxis->setTicks(false);
        rect->setMinimumMargins(QMargins(0, 0, 0, 0));
        rect->setAutoMargins(QCP::msLeft | QCP::msRight);
    }
    if (id == Chart::DBChart1) {
        plot->yAxis2->setVisible(true);
        plot->yAxis2->setLabel(platform::qtText(kChart1RightTitle));
    }
    // A share of the column too low for the titles (a low window, or the main chart giving
    // height to its time axis) is not taken.
    if (id != Chart::DBChart8)
        QObject::connect(plot, &QCustomPlot::afterLayout, plot, [plot] {
            plot->setMinimumHeight(
                std::clamp(TitleRoom(*plot), kStripHeight, plot->maximumHeight()));
        });
    return plot;
}

QCPGraph* makeGraph(QCustomPlot* plot, bool rightAxis, std::uint32_t colour,
                    std::string_view name) {
    auto* g = new MarkedGraph(plot->xAxis, rightAxis ? plot->yAxis2 : plot->yAxis);
    g->setPen(QPen(platform::qtColour(colour), 1));
    g->setName(platform::qtText(name));
    g->setAdaptiveSampling(true);
    return g;
}

QToolButton* chartButton(const char* name, const char* text, const char* hint, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(hint));
    return b;
}

QCheckBox* optionBox(const char* name, const char* caption, const char* hint, bool on,
                     QWidget* parent) {
    auto* b = new QCheckBox(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromUtf8(hint));
    b->setChecked(on);
    return b;
}

QListWidget* checkList(const char* name, const char* hint, int rows, int height, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setToolTip(QString::fromUtf8(hint));
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSpacing(0);
    for (int i = 0; i < rows; ++i) {
        auto* item = new QListWidgetItem(list);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
        item->setSizeHint(QSize(20, height));
    }
    list->setFixedSize(24, rows * height);
    return list;
}

ColourLines* lineBox(const char* name, int rows, int height, const QColor& background,
                     QWidget* parent) {
    auto* box = new ColourLines(rows, height, background, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

QWidget* TWSkvag::BuildChartPage() {
    auto* page = new QWidget(PageControl);
    PanelGrafik = new QWidget(page);
    PanelGrafik->setObjectName(QStringLiteral("PanelGrafik"));
    auto* stack = new QVBoxLayout(PanelGrafik);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    LName = new ReadoutLabel(PanelGrafik);
    LName->setObjectName(QStringLiteral("LName"));
    stack->addWidget(LName);
    for (Chart id : kChartStack) {
        QCustomPlot* plot = makeChart(id, PanelGrafik);
        DBChart[static_cast<int>(id)] = plot;
        stack->addWidget(plot, id == Chart::DBChart8 ? 0 : 1);
    }
    // One margin group: the plot areas of all eight line up on the shared time axis.
    auto* group = new QCPMarginGroup(DBChart[static_cast<int>(Chart::DBChart1)]);
    for (QCustomPlot* plot : DBChart)
        plot->axisRect()->setMarginGroup(QCP::msLeft | QCP::msRight, group);

    for (int m = 0; m < kChannelCount; ++m) {
        const ChannelDef& c = kChannels[m];
        ChannelSeries[m] = makeGraph(DBChart[static_cast<int>(c.chart)], c.rightAxis, c.colour,
                                     c.title.empty() ? c.series : c.title);
    }
    for (int k = 0; k < kTmsCount; ++k)
        TmsSeries[k] = makeGraph(DBChart[static_cast<int>(kTms[k].chart)], false, kTms[k].colour,
                                 kTms[k].caption);
    // The state strip and the fault stars on the motor-speed chart's right axis (0 to 8).
    QCustomPlot* speed = DBChart[static_cast<int>(Chart::DBChart3)];
    timelineSeries_ = std::make_unique<TimelineSeries>(speed->xAxis, speed->yAxis2, ChartKey);
    // Under the motor speed line, which would otherwise vanish behind the strip's lower half.
    for (QCPAbstractPlottable* p :
         {static_cast<QCPAbstractPlottable*>(timelineSeries_->AreaSeries3),
          static_cast<QCPAbstractPlottable*>(timelineSeries_->Series12)})
        p->setLayer(QStringLiteral("grid"));
    speed->yAxis2->setRange(0, 8);

    HorizBar = new QScrollBar(Qt::Horizontal, PanelGrafik);
    HorizBar->setObjectName(QStringLiteral("HorizBar"));
    HorizBar->setRange(0, 1000);
    HorizBar->setValue(1000);
    auto* buttons = new QHBoxLayout;
    BtLeftVizir = chartButton("BtLeftVizir", "◄", "Курсор на точку влево", PanelGrafik);
    BtRightVizir = chartButton("BtRightVizir", "►", "Курсор на точку вправо", PanelGrafik);
    BtZoom = chartButton("BtZoom", "+", "Увеличить", PanelGrafik);
    BtUnZoom = chartButton("BtUnZoom", "−", "Уменьшить", PanelGrafik);
    BtDelZoom = chartButton("BtDelZoom", "Весь период", "Показать весь период", PanelGrafik);
    BtPrn = chartButton("BtPrn", "Печать", "Печать графиков", PanelGrafik);
    for (QToolButton* b : {BtLeftVizir, BtRightVizir, BtZoom, BtUnZoom, BtDelZoom})
        buttons->addWidget(b);
    buttons->addWidget(HorizBar, 1);
    buttons->addWidget(BtPrn);
    stack->addLayout(buttons);

    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(PanelGrafik, 1);
    row->addWidget(BuildOptionPanel());
    ConnectChartPage();
    return page;
}

QWidget* TWSkvag::BuildOptionPanel() {
    PanelUprPar = new QWidget(this);
    PanelUprPar->setObjectName(QStringLiteral("PanelUprPar"));
    PanelUprPar->setFixedWidth(kPanelWidth);
    const int h = ChartRowHeight(PanelUprPar);
    ShowLine = checkList("ShowLine", "Параметры станции", kChannelCount, h, PanelUprPar);
    MarkPoint =
        checkList("MarkPoint", "Показать значения на графике", kChannelCount, h, PanelUprPar);
    SelParVD = lineBox("SelParVD", kChannelCount + 1, h, Qt::black, PanelUprPar);
    SelValVD = lineBox("SelValVD", kChannelCount + 1, h, Qt::black, PanelUprPar);
    SelValVD->setFixedWidth(88);
    auto* lines = new QHBoxLayout;
    lines->setSpacing(2);
    auto* checks = new QVBoxLayout;
    checks->setSpacing(0);
    auto* marks = new QVBoxLayout;
    marks->setSpacing(0);
    checks->addWidget(ShowLine);
    checks->addStretch(1);
    marks->addWidget(MarkPoint);
    marks->addStretch(1);
    lines->addLayout(checks);
    lines->addLayout(marks);
    lines->addWidget(SelParVD, 1, Qt::AlignTop);
    lines->addWidget(SelValVD, 0, Qt::AlignTop);

    CBMark = optionBox("CBMark", "Маркировка", "Маркировать значения всех точек на графиках", false,
                       PanelUprPar);
    // Each telemetry channel: its mark box, its channel box and its value at the cursor.
    auto* tms = new QGridLayout;
    tms->setHorizontalSpacing(2);
    tms->setVerticalSpacing(0);
    for (int k = 0; k < kTmsCount; ++k) {
        const TmsDef& t = kTms[k];
        TmsBox[k] = optionBox(t.box.data(), t.caption.data(), t.hint.data(), true, PanelUprPar);
        QPalette p = TmsBox[k]->palette();
        p.setColor(QPalette::WindowText, platform::qtColour(t.colour));
        TmsBox[k]->setPalette(p);
        const std::string mark = std::string(t.box) + "Mark";
        TmsMarkBox[k] =
            optionBox(mark.c_str(), "", "Показать значения на графике", false, PanelUprPar);
        for (QCheckBox* b : {TmsMarkBox[k], TmsBox[k]})
            b->setFixedHeight(h);
        tms->addWidget(TmsMarkBox[k], k, 0);
        tms->addWidget(TmsBox[k], k, 1);
    }
    SelValTMS = lineBox("SelValTMS", kTmsCount, h, Qt::white, PanelUprPar);
    SelValTMS->setFixedWidth(120);
    tms->addWidget(SelValTMS, 0, 2, kTmsCount, 1, Qt::AlignTop);
    tms->setColumnStretch(3, 1);

    CheckBoxMaschtY = optionBox("CheckBoxMaschtY", "Автомасштаб ости Y",
                                "Автомасштабирование оси Y графиков", true, PanelUprPar);
    CheckBoxTipLine = optionBox("CheckBoxTipLine", "Ступенчатая соед. линия",
                                "Тип линий, соединяющих точки графика", true, PanelUprPar);
    CBsetka = optionBox("CBsetka", " Сетка", "Вкл. / выкл сетку", true, PanelUprPar);

    auto* panel = new QVBoxLayout(PanelUprPar);
    panel->setContentsMargins(4, 4, 4, 4);
    panel->setSpacing(2);
    panel->addLayout(lines);
    panel->addWidget(CBMark);
    panel->addWidget(BuildReadoutPanel(PanelUprPar));
    panel->addWidget(new QLabel(QStringLiteral("ТМС"), PanelUprPar));
    panel->addLayout(tms);
    panel->addSpacing(4);
    panel->addWidget(CheckBoxMaschtY);
    panel->addWidget(CheckBoxTipLine);
    panel->addWidget(CBsetka);
    panel->addStretch(1);
    return PanelUprPar;
}

// The cursor date and the set points of the record under the cursor, each beside its caption.
QWidget* TWSkvag::BuildReadoutPanel(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 2, 0, 2);
    grid->setVerticalSpacing(0);
    LValVizir1 = new ReadoutLabel(box);
    LValVizir1->setObjectName(QStringLiteral("LValVizir1"));
    LValVizir1->setToolTip(QStringLiteral("Время курсора"));
    grid->addWidget(LValVizir1, 0, 0, 1, 2);
    static constexpr const char* captions[6] = {"N вд",
                                                "Uвторичной обмотки",
                                                "Iвд при перегрузе",
                                                "Защита по перегрузу",
                                                "Iвд при недогрузе",
                                                "Защита по недогрузу"};
    QFont small = box->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    for (int i = 0; i < 6; ++i) {
        auto* caption = new QLabel(QString::fromUtf8(captions[i]), box);
        U[i] = new ReadoutLabel(box);
        U[i]->setObjectName(QStringLiteral("U%1").arg(i + 1));
        caption->setFont(small);
        U[i]->setFont(small);
        U[i]->setFixedWidth(84);
        grid->addWidget(caption, i + 1, 0);
        grid->addWidget(U[i], i + 1, 1);
    }
    grid->setColumnStretch(0, 1);
    return box;
}

// The legend: each channel's short name in its colour, the insulation resistance in white. A
// channel whose parameter the description lacks stays blank and cannot be switched on.
void TWSkvag::BuildLegend() {
    std::vector<std::pair<QString, QColor>> lines;
    for (int m = 0; m < kChannelCount; ++m) {
        const TPar* p = ChannelParam(Desc(), session_.ChannelPar[m]);
        const QColor colour = platform::qtColour(kChannels[m].colour);
        lines.emplace_back(p ? platform::qtText(p->GetShort()) : QString(), colour);
        QListWidgetItem* item = ShowLine->item(m);
        item->setFlags(p ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
    }
    const TPar* riz = ChannelParam(Desc(), kLegendOnlyParam);
    lines.emplace_back(riz ? platform::qtText(riz->GetShort()) : QString(), Qt::white);
    SelParVD->SetLines(std::move(lines));
}

// The channel and telemetry series take their points from Par: X its DT, Y their column; a
// channel with a colour column is drawn in the colour its rows carry.
void TWSkvag::BindChannelSeries() {
    std::vector<int> fields;
    for (const ChannelDef& c : kChannels)
        fields.push_back(c.parField);
    for (const TmsDef& t : kTms)
        fields.push_back(t.parField);
    for (const ChannelDef& c : kChannels)
        if (c.colourField >= 0)
            fields.push_back(c.colourField);
    const ParColumns columns = ReadParColumns(Dm(), fields);

    auto points = [&](std::size_t column) {
        QVector<QCPGraphData> data;
        data.reserve(static_cast<qsizetype>(columns.key.size()));
        for (std::size_t i = 0; i < columns.key.size(); ++i)
            data.push_back({columns.key[i], columns.value[column][i]});
        return data;
    };
    std::size_t colourColumn = kChannelCount + kTmsCount;
    for (int m = 0; m < kChannelCount; ++m) {
        const bool enabled = ChannelParam(Desc(), session_.ChannelPar[m]) != nullptr;
        ChannelSeries[m]->data()->set(enabled ? points(m) : QVector<QCPGraphData>(), true);
        QColor colour = platform::qtColour(kChannels[m].colour);
        if (kChannels[m].colourField >= 0) {
            for (double c : columns.value[colourColumn])
                if (!std::isnan(c)) {
                    colour = platform::qtColour(static_cast<std::uint32_t>(c));
                    break;
                }
            ++colourColumn;
        }
        ChannelSeries[m]->setPen(QPen(colour, 1));
    }
    for (int k = 0; k < kTmsCount; ++k)
        TmsSeries[k]->data()->set(points(kChannelCount + k), true);
    charts_.SetData(PageData(columns), PeriodRange(session_.Bound()));
}

// What the page model keeps of a load: the rows' times and values, the timeline's times.
ChartData TWSkvag::PageData(const ParColumns& columns) const {
    ChartData d;
    d.x = columns.key;
    d.id = columns.id;
    for (int m = 0; m < kChannelCount; ++m) {
        d.enabled[m] = ChannelParam(Desc(), session_.ChannelPar[m]) != nullptr;
        if (d.enabled[m])
            d.channel[m] = columns.value[m];
    }
    for (int k = 0; k < kTmsCount; ++k)
        d.tms[k] = columns.value[kChannelCount + k];
    for (const TimelinePoint& p : timeline_.Timeline().Points())
        d.timeline.push_back(ChartKey(p.t));
    for (const TimelinePoint& p : timeline_.Timeline().Stars())
        d.stars.push_back(ChartKey(p.t));
    return d;
}

void TWSkvag::ClearSeries() {
    for (QCPGraph* g : ChannelSeries) {
        g->setVisible(false);
        g->data()->clear();
    }
    timelineSeries_->Clear();
}

void TWSkvag::DetachTmsSeries() {
    for (QCPGraph* g : TmsSeries)
        g->data()->clear();
    charts_.DetachTms();
}

// After the record loop: the state strip and fault stars drawn, the three diagrams filled.
void TWSkvag::ShowTimelineAndDiagrams(const TCfg& cfg) {
    timelineSeries_->Show(timeline_.Timeline());
    Diagrams->Show(BuildDiagrams(timeline_.Timeline(), cfg));
}

void TWSkvag::ConnectChartPage() {
    LoadObservers.push_back(&timeline_);
    for (int c = 0; c < kChartCount; ++c) {
        auto* chart = static_cast<TimeChart*>(DBChart[c]);
        connect(chart, &TimeChart::zoomRequested, this,
                [this](double from, double to) { Zoom(from, to); });
        connect(chart, &TimeChart::rightPressed, this, [this, c](QPoint pos) {
            FormMouseDown(static_cast<Chart>(c), Qt::RightButton, pos);
        });
    }
    connect(BtZoom, &QToolButton::clicked, this, [this] { BtZoomClick(); });
    connect(BtUnZoom, &QToolButton::clicked, this, [this] { BtUnZoomClick(); });
    connect(BtDelZoom, &QToolButton::clicked, this, [this] { BtDelZoomClick(); });
    connect(BtLeftVizir, &QToolButton::clicked, this, [this] { BtLeftVizirClick(); });
    connect(BtRightVizir, &QToolButton::clicked, this, [this] { BtRightVizirClick(); });
    // Only the operator moves the bar: the page sets it with its signals blocked.
    connect(HorizBar, &QScrollBar::valueChanged, this, [this](int v) { HorizBarChange(v); });

    // A check list row acts when its tick differs from the page's: code that ticks rows sets
    // the page first, so only the operator's change runs a handler.
    connect(ShowLine, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { ShowLineClick(ShowLine->row(item)); });
    connect(MarkPoint, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { MarkPointClick(MarkPoint->row(item)); });
    connect(CBMark, &QCheckBox::clicked, this, [this] { CBMarkClick(); });
    for (int k = 0; k < kTmsCount; ++k) {
        connect(TmsBox[k], &QCheckBox::clicked, this, [this, k] { CheckBoxTmsClick(k); });
        connect(TmsMarkBox[k], &QCheckBox::clicked, this, [this, k] { CheckBoxTmsMarkClick(k); });
    }
    connect(CBsetka, &QCheckBox::clicked, this, [this] { CBsetkaClick(); });
    connect(CheckBoxTipLine, &QCheckBox::clicked, this, [this] { CheckBoxTipLineClick(); });
    connect(CheckBoxMaschtY, &QCheckBox::clicked, this, [this] { CheckBoxMaschtYClick(); });
    // The event grid: a click or Enter on a row moves the cursor.
    connect(DBGridEv, &QTableView::clicked, this,
            [this](const QModelIndex& index) { DBGridEvCellClick(index); });
    connect(DBGridEv, &QTableView::activated, this,
            [this](const QModelIndex& index) { DBGridEvCellClick(index); });
}

} // namespace info
