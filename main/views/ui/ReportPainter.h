#pragma once
// Report pages on a QPainter: the preview, the printer and PDF files are drawn by the same code.
// Chart bands are drawn from the chart report's copies through QCustomPlot, once per report, as
// vector pictures.
#include "main/views/ReportModel.h"

#include <QPicture>

#include <map>
#include <memory>

class QPainter;
class QPrinter;

namespace info {

class ReportPainter {
public:
    explicit ReportPainter(std::shared_ptr<const ReportDocument> document);
    // Draws the page with the painter's coordinates in report units.
    void Paint(QPainter& painter, const ReportPage& page);

private:
    const QPicture& ChartPicture(const PageChart& chart);

    std::shared_ptr<const ReportDocument> document_;
    std::map<int, QPicture> charts_;
};

// Prints every page on the printer, each scaled to its page; false when the printer cannot be
// painted on (no file, no printer) or reports an error.
bool PrintReport(ReportDocument& document, QPrinter& printer);

} // namespace info
