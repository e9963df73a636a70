// The report engine of the per-well window.
//
// Full-protocol snapshots of 10,000 and 100,000 rows (every tenth a start event with its value
// line, the others parameter rows) are paginated into A4 pages; the larger must take at most
// twelve times the smaller. Then the preview (offscreen) shows the 100,000-row report: the time
// until its first page is painted against the time of the page count that follows at the first
// idle moment. Medians of five runs.
#include "main/views/ProtocolReports.h"
#include "main/views/ui/ReportPainter.h"
#include "main/views/ui/WPrev.h"
#include "platform/qt/application.h"
#include "tests/main/views/report_fixture.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace info;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 5;

double Ms(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Pagination {
    double ms = 0;
    int pages = 0;
};

Pagination Paginate(int rows) {
    TWRFull form;
    std::vector<double> ms;
    int pages = 0;
    for (int i = 0; i < kRuns; ++i) {
        auto document = form.Generate(viewstest::ReportRowsOf(rows), ReportTextMeasure());
        const auto t0 = Clock::now();
        pages = document->Layout().CountPages();
        ms.push_back(Ms(t0));
    }
    return {Median(ms), pages};
}

} // namespace

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    const Pagination small = Paginate(10'000), large = Paginate(100'000);
    std::printf("paginate 10,000 rows:  %8.2f ms (%d pages)\n", small.ms, small.pages);
    std::printf("paginate 100,000 rows: %8.2f ms (%d pages)\n", large.ms, large.pages);
    std::printf("100,000 / 10,000: %.2f (at most 12)\n", large.ms / small.ms);

    TWPrev preview;
    preview.resize(1280, 900);
    preview.show();
    TWRFull form;
    std::vector<double> firstPage, count;
    for (int i = 0; i < kRuns; ++i) {
        auto document = form.Generate(viewstest::ReportRowsOf(100'000), ReportTextMeasure());
        const auto t0 = Clock::now();
        preview.PagesCounted = false;
        preview.ReportPreview(document, false); // paints page 1 before it returns
        firstPage.push_back(Ms(t0));
        const auto t1 = Clock::now();
        while (!preview.PagesCounted)
            QCoreApplication::processEvents();
        count.push_back(Ms(t1));
        preview.BtExitClick();
    }
    std::printf("preview of 100,000 rows: page 1 shown after %.2f ms, pages counted %.2f ms "
                "later (%s)\n",
                Median(firstPage), Median(count),
                Median(firstPage) < Median(count) ? "page 1 first" : "count first");
    return 0;
}
