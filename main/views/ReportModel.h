#pragma once
// A small band engine for the per-well window's reports. A report is a set of bands (page
// header, title, column header, the detail band with its children, page footer) holding items at
// fixed places; a source gives the rows and, per row, which detail bands print at what height
// and the text of each field. Pagination lays the bands out on A4 pages into a page model of
// positioned texts, lines and chart rectangles, which a painter or the plain-text renderer turns
// into output.
#include "platform/tcolor.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace info {

// Report units: pixels of 1/96 inch on the paper.
inline constexpr double kReportDpi = 96.0;

struct PageGeometry {
    double width = 0, height = 0; // the paper
    double margin = 0;            // on every side
    bool landscape = false;

    static PageGeometry A4(bool landscape);
    double ContentWidth() const { return width - 2 * margin; }
    double ContentBottom() const { return height - margin; }
};

enum class Align { Left, Center, Right };

struct TextStyle {
    double size = 8; // points
    bool bold = false;
    platform::TColor colour = 0;
    Align align = Align::Left;
    // Broken into lines at blanks when wider than its box (inside a word only where the word
    // alone is wider); its band grows by the lines that its box has no room for.
    bool wrap = false;
    bool operator==(const TextStyle&) const = default;
};

// Widths and line spacing of report texts, in report units. Pages are laid out with the
// painter's own font (ReportPainter.h), so that the preview, the printer and the text export
// break lines alike; the nominal measure serves where no font is at hand.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    virtual double Width(std::string_view utf8, const TextStyle& style) const = 0;
    virtual double LineSpacing(const TextStyle& style) const = 0;
};

// Every character 0.5 and every line 1.2 of the font's size.
class NominalTextMeasure final : public TextMeasure {
public:
    double Width(std::string_view utf8, const TextStyle& style) const override;
    double LineSpacing(const TextStyle& style) const override;
};

// `text` as lines no wider than `width`: broken at blanks (the blanks at a break left out), and
// inside a word only where the word alone is wider; the text itself when it fits.
std::vector<std::string> BreakLines(std::string_view text, double width, const TextStyle& style,
                                    const TextMeasure& measure);

struct BoxF {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const BoxF&) const = default;
};

// ---- the page model: everything in report units from the paper's top-left corner

struct PageText {
    BoxF box;
    std::string text;
    TextStyle style;
};
struct PageLine {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    platform::TColor colour = 0;
};
struct PageChart {
    BoxF box;
    int chart = 0; // the report's chart band
};
struct ReportPage {
    int number = 0; // from 1
    PageGeometry geometry;
    std::vector<PageText> texts;
    std::vector<PageLine> lines;
    std::vector<PageChart> charts;

    // The first text that reads `text` exactly; null when there is none.
    const PageText* Find(std::string_view text) const;
};

// ---- report definitions

enum class ItemKind {
    Label,      // its own text
    Field,      // a field of the current row (the source gives the text)
    PageNumber, // the number of the page
    Chart,      // a chart band
};

struct BandItem {
    std::string name; // component name
    ItemKind kind = ItemKind::Label;
    double x = 0, y = 0, w = 0, h = 14;
    bool toRightEdge = false; // its width runs to the end of the page's printable width
    std::string text;         // Label
    int field = -1;           // Field: the source's field number
    int chart = -1;           // Chart
    TextStyle style;
    bool enabled = true;
};

enum class BandKind { PageHeader, Title, ColumnHeader, Detail, Child, PageFooter };

struct Band {
    Band() = default;
    Band(std::string bandName, BandKind bandKind, double bandHeight)
        : name(std::move(bandName)), kind(bandKind), height(bandHeight) {}

    std::string name;
    BandKind kind = BandKind::Detail;
    double height = 0;
    bool enabled = true;
    std::vector<BandItem> items;
    std::optional<platform::TColor> frameTop, frameBottom; // lines along the band's edges

    // The item of that name; throws std::out_of_range when there is none.
    BandItem& Item(std::string_view itemName);
    const BandItem& Item(std::string_view itemName) const;
};

struct ReportDefinition {
    std::string title;
    PageGeometry page = PageGeometry::A4(true);
    Band pageHeader, titleBand, pageFooter;
    std::vector<Band> columnHeader; // on every page: the column header and its children
    std::vector<Band> detail;       // per row: the detail band and its children, in print order

    Band& Header(std::string_view bandName);
    Band& Detail(std::string_view bandName);
    const Band& Detail(std::string_view bandName) const;
};

// The rows of a report and what its per-row rules print of each.
class ReportSource {
public:
    virtual ~ReportSource() = default;
    virtual std::size_t Rows() const = 0;
    // Height of each detail band for row r (heights.size() == number of detail bands); 0 when
    // the band does not print for that row. Called with every entry set to the band's height.
    virtual void BandHeights(std::size_t r, std::span<double> heights) const = 0;
    // The text of a field item for row r; nullopt when the rules leave the item out.
    virtual std::optional<std::string> FieldText(std::size_t r, const BandItem& item) const = 0;
};

// A report of one row and no fields (the chart report).
class SingleRowSource : public ReportSource {
public:
    std::size_t Rows() const override { return 1; }
    void BandHeights(std::size_t, std::span<double>) const override {}
    std::optional<std::string> FieldText(std::size_t, const BandItem&) const override {
        return std::nullopt;
    }
};

// Where a page begins: a row and one of its detail bands.
struct PageStart {
    std::size_t row = 0;
    int band = 0;
    bool operator==(const PageStart&) const = default;
};

// The pages of a report over a source. Page 1 can be laid out at once; the other pages after
// CountPages, which walks every row once.
class ReportLayout {
public:
    ReportLayout(const ReportDefinition& definition, const ReportSource& source,
                 const TextMeasure& measure);

    int CountPages();
    bool Counted() const { return counted_; }
    // The page count; 0 before CountPages.
    int PageCount() const { return counted_ ? static_cast<int>(starts_.size()) : 0; }
    // Page `number` (from 1): page 1 at any time, the others once counted; an out-of-range
    // number gives an empty page.
    ReportPage Page(int number) const;
    const ReportDefinition& Definition() const { return definition_; }

private:
    // Lays out one page from `start` into `page` (null while counting); where the next page
    // begins, nullopt after the last row.
    std::optional<PageStart> LayOut(int number, PageStart start, ReportPage* page) const;
    // The band's height for a row (`height`: the one its rules give), grown where a wrapping
    // text needs more lines than its box holds.
    double BandHeight(const Band& band, double height, std::optional<std::size_t> row,
                      int pageNumber) const;
    void PlaceBand(const Band& band, double top, double height, std::optional<std::size_t> row,
                   int pageNumber, ReportPage& page) const;
    // The width an item takes on the page; 0 when it lies past the printable width.
    double ItemWidth(const BandItem& item) const;
    std::optional<std::string> ItemText(const BandItem& item, std::optional<std::size_t> row,
                                        int pageNumber) const;
    std::vector<std::string> ItemLines(const BandItem& item, const std::string& text) const;

    const ReportDefinition& definition_;
    const ReportSource& source_;
    const TextMeasure& measure_;
    std::vector<PageStart> starts_{PageStart{}};
    bool counted_ = false;
};

// A report ready for the preview: its bands as the launcher set them, its rows and its pages.
// Chart reports also carry their charts (ChartReport.h), which the painter draws.
struct ChartReport;

class ReportDocument {
public:
    ReportDocument(ReportDefinition definition, std::unique_ptr<ReportSource> source,
                   std::shared_ptr<const TextMeasure> measure,
                   std::shared_ptr<const ChartReport> charts = {});
    virtual ~ReportDocument() = default;
    ReportDocument(const ReportDocument&) = delete;
    ReportDocument& operator=(const ReportDocument&) = delete;

    const std::string& Title() const { return definition_.title; }
    const ReportDefinition& Definition() const { return definition_; }
    ReportLayout& Layout() { return layout_; }
    const ReportLayout& Layout() const { return layout_; }
    // The chart report's charts; null for the protocols.
    const ChartReport* Charts() const { return charts_.get(); }

private:
    std::shared_ptr<const ChartReport> charts_;
    ReportDefinition definition_;
    std::unique_ptr<ReportSource> source_;
    std::shared_ptr<const TextMeasure> measure_;
    ReportLayout layout_;
};

// ---- plain text

// A page as lines of characters: each text at the column of its place (right-aligned texts end
// at the column of their right edge), lines in the order of their tops; empty lines left out.
std::vector<std::string> PageTextLines(const ReportPage& page);
// Every page of the report as Windows-1251 text with CR LF line ends, a blank line after each
// page, handed to `sink` page by page (it counts the pages first when they are not counted);
// false as soon as the sink refuses.
bool ReportTextPages(ReportLayout& layout, const std::function<bool(std::string_view)>& sink);
// "Save as text": the report's pages written to `file` whole or not at all (an existing file
// stays as it was when the writing fails). Empty on success, else the error said to the operator.
std::string SaveReportText(ReportDocument& document, const std::filesystem::path& file);

} // namespace info
