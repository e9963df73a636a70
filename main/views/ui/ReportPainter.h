#pragma once
// Report pages on a QPainter: the preview, the printer and PDF files are drawn by the same code.
// Chart bands are drawn from the chart report's copies through QCustomPlot, which needs its own
// kind of painter; the plots are made once per report.
#include "main/views/ReportModel.h"

#include <map>
#include <memory>

class QCPPainter;
class QCustomPlot;
class QPrinter;

namespace info {

class ReportPainter {
public:
    explicit ReportPainter(std::shared_ptr<const ReportDocument> document);
    ~ReportPainter();
    // Draws the page with the painter's coordinates in report units.
    void Paint(QCPPainter& painter, const ReportPage& page);

private:
    QCustomPlot* Plot(int chart);

    std::shared_ptr<const ReportDocument> document_;
    std::map<int, std::unique_ptr<QCustomPlot>> plots_;
};

// The widths and line spacing of the painter's fonts, for laying the pages out: each
// measure remembers the texts it has measured.
std::shared_ptr<const TextMeasure> ReportTextMeasure();

// Prints every page on the printer, each scaled to its page; false when the printer cannot be
// painted on (no file, no printer) or reports an error.
bool PrintReport(ReportDocument& document, QPrinter& printer);

} // namespace info
