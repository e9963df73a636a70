// The chart page of the per-well window against bare QCustomPlot plots, offscreen.
//
// A generated block is imported and loaded by the window, so that its eight charts hold 50,000
// Par rows per series as the page shows them (stair lines, the state strip, fault stars, the
// cursor layer, one margin group). In the same run eight bare QCustomPlot widgets of the same
// sizes get copies of the same graphs. Printed: a full repaint of the page against a repaint of
// the bare plots, and a cursor move (the model, the read-out, the cursor layers) against the
// page's full repaint. Every figure includes the painting that the step leaves to Qt.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/Session.h"
#include "main/views/ui/WSkvag.h"
#include "platform/qt/application.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/well_station.h"

#include <QElapsedTimer>
#include <QTabWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace info;
using namespace testsupport;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRows = 50'000;            // Par rows per series
constexpr int kRecords = kRows / 9 * 10; // nine records in ten give a row
constexpr int kRuns = 15;

// Median milliseconds of `runs` calls of `step`.
double MedianMs(int runs, const std::function<void()>& step) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        step();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void Wait(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Lets Qt paint what the step left to paint (the queued updates of charts and read-outs), as
// the event loop would next.
void Paint() {
    QCoreApplication::processEvents();
}

// Eight bare plots of the page's sizes, each holding copies of the page chart's graphs.
class BarePlots {
public:
    explicit BarePlots(const TWSkvag& w) {
        window_.resize(w.PanelGrafik->size());
        auto* stack = new QVBoxLayout(&window_);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        for (QCustomPlot* page : w.DBChart) {
            auto* bare = new QCustomPlot(&window_);
            bare->setFixedSize(page->size());
            stack->addWidget(bare);
            for (int i = 0; i < page->graphCount(); ++i) {
                QCPGraph* from = page->graph(i);
                QCPGraph* g = bare->addGraph(
                    bare->xAxis, from->valueAxis() == page->yAxis2 ? bare->yAxis2 : bare->yAxis);
                g->data()->set(*from->data());
                g->setPen(from->pen());
                g->setLineStyle(from->lineStyle());
                g->setVisible(from->visible());
            }
            bare->xAxis->setRange(page->xAxis->range());
            bare->yAxis->setRange(page->yAxis->range());
            bare->yAxis2->setRange(page->yAxis2->range());
            plots_.push_back(bare);
        }
        window_.show();
    }
    void Replot() {
        for (QCustomPlot* p : plots_)
            p->replot();
        Paint();
    }

private:
    QWidget window_;
    std::vector<QCustomPlot*> plots_;
};

} // namespace

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    ProgramFolder folder(WellDescription());
    Cfg = std::make_unique<TCfg>(folder.programPath().string());
    DM = std::make_unique<TDM>();
    DM->Start(Cfg->DataDir, Cfg->DataExists);
    WriteWellFiles(Cfg->InDir, WellRecords(kRecords, {2012, 3, 1, 0, 0, 0, 0}, 10, 12, 3));
    if (!ImportFolder(*DM, *Cfg)) {
        std::fprintf(stderr, "import failed\n");
        return 1;
    }
    const auto first = DM->FirstEd({});
    const auto block = platform::sql::Filter()
                           .eq("Id_skv", std::int64_t{first->Id_skv})
                           .eq("Id_blok", std::int64_t{first->Id_blok})
                           .ne("Id_buf", std::int64_t{255});
    {
        Session session(folder.programPath().string());
        TWSkvag w(session);
        w.InitScv(block, "bench");
        w.resize(1280, 900);
        w.show();
        while (w.Session().LoadPending || w.Session().Busy)
            Wait(20);
        w.PageControl->setCurrentWidget(w.TabSheetGraphics);
        Wait(100);
        w.ReChart();
        std::printf("rows per series: %d, graphs: %d, plot width: %d px\n",
                    w.ChannelSeries[0]->dataCount(),
                    static_cast<int>(w.ChannelSeries.size() + w.TmsSeries.size()),
                    w.DBChart[0]->axisRect()->width());

        BarePlots bare(w);
        Wait(100);
        bare.Replot();
        const double bareMs = MedianMs(kRuns, [&] { bare.Replot(); });
        const double fullMs = MedianMs(kRuns, [&] {
            w.ReChart();
            Paint();
        });
        // Cursor moves within the view: the range stays; the read-out, the event grid, the bar
        // and the cursor lines change. The right button jumps between two columns; the step
        // button moves to the next row.
        QCustomPlot* mainChart = w.DBChart[static_cast<int>(Chart::DBChart1)];
        const QRect plot = mainChart->axisRect()->rect();
        int jump = 0;
        const double mouseMs = MedianMs(kRuns * 4, [&] {
            const int x = plot.left() + plot.width() * ((jump++ % 2) ? 3 : 1) / 4;
            w.FormMouseDown(Chart::DBChart1, Qt::RightButton, QPoint(x, plot.center().y()));
            Paint();
        });
        const double stepMs = MedianMs(kRuns * 4, [&] {
            w.BtRightVizirClick();
            Paint();
        });
        const double moveMs = std::max(mouseMs, stepMs);
        std::printf("bare QCustomPlot repaint (8 plots): %8.2f ms\n", bareMs);
        std::printf("page full repaint (8 charts):       %8.2f ms   ratio to bare %.2f "
                    "(goal <= 1.5)\n",
                    fullMs, fullMs / bareMs);
        std::printf("cursor move (mouse %.2f, step %.2f):  %8.2f ms   ratio to full %.3f "
                    "(goal <= 0.10)\n",
                    mouseMs, stepMs, moveMs, moveMs / fullMs);
    }
    DM.reset();
    Cfg.reset();
    return 0;
}
