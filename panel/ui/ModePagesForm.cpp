// The mode pages of the panel window and its download page: their layouts, and how they show
// the core's status lights, charts and download state.
#include "panel/ui/DownloadPageView.h"
#include "panel/ui/LiveChartView.h"
#include "panel/ui/Mekushka.h"
#include "panel/ui/StatusGroupsView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace panel {

namespace {

// The window's frame and title take this much of the heights the pages ask for.
constexpr int kFrameHeight = 27;

// Returns its argument so that a layout can be created, tightened and stored in one expression.
QBoxLayout* Compact(QBoxLayout* layout) {
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);
    return layout;
}

// The width is measured once, here, and then pinned, so a wider window gives its extra space to
// the stretching column beside the grid.
ColorGridView* FixedGrid(TColorStringGrid& grid, QWidget* parent) {
    auto* view = new ColorGridView(grid, parent);
    view->setFixedWidth(view->FullWidth());
    return view;
}

} // namespace

QWidget* TSaveForm::BuildRej2Page() {
    auto* page = new QWidget;
    auto* row = Compact(new QHBoxLayout(page));
    Par2 = FixedGrid(core_.Par2, page);
    row->addWidget(Par2);
    auto* right = new QVBoxLayout;
    FCGroups = new StatusGroupsView(StatusPage::Converter, 2, page);
    right->addWidget(FCGroups);
    chRej2 = new LiveChartView(core_.charts.chRej2, page);
    // The stretch of 1 gives the chart the spare height; the groups above and the buttons below
    // keep their own.
    right->addWidget(chRej2, 1);
    right->addWidget(ChartButtonRow(kGraphMode2, page));
    row->addLayout(right, 1);
    return page;
}

QWidget* TSaveForm::BuildRej3Page() {
    auto* page = new QWidget;
    auto* row = Compact(new QHBoxLayout(page));
    Par3 = FixedGrid(core_.Par3, page);
    row->addWidget(Par3);
    auto* right = new QVBoxLayout;
    chRej3 = new LiveChartView(core_.charts.chRej3, page);
    right->addWidget(chRej3, 1);
    right->addWidget(ChartButtonRow(kGraphMode3, page));
    row->addLayout(right, 1);
    return page;
}

QWidget* TSaveForm::BuildRej4Page() {
    auto* page = new QWidget;
    auto* column = Compact(new QVBoxLayout(page));
    SUGroups = new StatusGroupsView(StatusPage::Station, 4, page);
    column->addWidget(SUGroups);
    // Takes up the spare height, so the groups stay together at the top of the page.
    column->addStretch();
    return page;
}

QWidget* TSaveForm::BuildGrafSheet() {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 2, 0);
    chGraf = new LiveChartView(core_.charts.chGraf, page);
    chGraf->setMinimumHeight(100);
    row->addWidget(chGraf, 1);
    row->addWidget(ChartButtonRow(kGraphPage0, page));
    return page;
}

QWidget* TSaveForm::BuildSavePage() {
    TabSheetSave = new DownloadPageView(SavePage(), core_.display);
    // This button belongs to the download page and exists only once that is built, so it is
    // connected here and not in the ConnectOperator() table.
    connect(TabSheetSave->BitBtn3, &QPushButton::clicked, this, &TSaveForm::BitBtn3Click);
    return TabSheetSave;
}

void TSaveForm::SetHeights(int windowHeight, int pageHeight) {
    // Qt's widget height leaves out the window frame, so the frame's share is taken off: 600 asked
    // for gives 573. The page height is used as given.
    setFixedHeight(windowHeight - kFrameHeight);
    MekControl->setFixedHeight(pageHeight);
}

// Call it only after the pages are built, since the pointers are used without a test. Both group
// views receive the same lights, and each ignores those of a page other than its own, so one call
// updates at most one of them.
void TSaveForm::RefreshModePages() {
    FCGroups->Sync(core_.statusLights);
    SUGroups->Sync(core_.statusLights);
    for (LiveChartView* chart : {chGraf, chRej2, chRej3})
        chart->Sync();
    Chart1->Sync();
    TabSheetSave->Sync();
}

} // namespace panel
