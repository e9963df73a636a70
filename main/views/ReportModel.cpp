#include "main/views/ReportModel.h"

#include "platform/codec.h"
#include "platform/error_message.h"
#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace info {

namespace {

// A4 is 210 x 297 mm; margins of 10 mm.
constexpr double kA4Short = 210.0 / 25.4 * kReportDpi;
constexpr double kA4Long = 297.0 / 25.4 * kReportDpi;
constexpr double kMargin = 10.0 / 25.4 * kReportDpi;

// Width of one character of the plain-text export, in report units (an 8-point letter).
constexpr double kCharWidth = 6.0;

std::size_t charCount(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Why a file could not be written, in the operator's words.
std::string WriteErrorReason(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "папка не найдена";
    case EISDIR:
        return "под этим именем папка";
    default:
        return platform::writeFailureReason(error).value_or("ошибка записи на диск");
    }
}

template <class Items> auto& findItem(Items& items, std::string_view name) {
    for (auto& item : items)
        if (item.name == name)
            return item;
    throw std::out_of_range("no report item " + std::string(name));
}

template <class Bands> auto& findBand(Bands& bands, std::string_view name) {
    for (auto& band : bands)
        if (band.name == name)
            return band;
    throw std::out_of_range("no report band " + std::string(name));
}

} // namespace

PageGeometry PageGeometry::A4(bool landscape) {
    PageGeometry g;
    g.landscape = landscape;
    g.width = landscape ? kA4Long : kA4Short;
    g.height = landscape ? kA4Short : kA4Long;
    g.margin = kMargin;
    return g;
}

const PageText* ReportPage::Find(std::string_view text) const {
    for (const PageText& t : texts)
        if (t.text == text)
            return &t;
    return nullptr;
}

BandItem& Band::Item(std::string_view itemName) {
    return findItem(items, itemName);
}
const BandItem& Band::Item(std::string_view itemName) const {
    return findItem(items, itemName);
}

Band& ReportDefinition::Header(std::string_view bandName) {
    return findBand(columnHeader, bandName);
}
Band& ReportDefinition::Detail(std::string_view bandName) {
    return findBand(detail, bandName);
}
const Band& ReportDefinition::Detail(std::string_view bandName) const {
    return findBand(detail, bandName);
}

// ---- pagination

ReportLayout::ReportLayout(const ReportDefinition& definition, const ReportSource& source)
    : definition_(definition), source_(source) {}

int ReportLayout::CountPages() {
    if (counted_)
        return PageCount();
    starts_.assign(1, PageStart{});
    for (std::optional<PageStart> next = LayOut(1, starts_.back(), nullptr); next;
         next = LayOut(static_cast<int>(starts_.size()), starts_.back(), nullptr))
        starts_.push_back(*next);
    counted_ = true;
    return PageCount();
}

ReportPage ReportLayout::Page(int number) const {
    ReportPage page;
    page.number = number;
    page.geometry = definition_.page;
    if (number == 1 || (counted_ && number >= 1 && number <= PageCount()))
        LayOut(number, starts_[static_cast<std::size_t>(number - 1)], &page);
    return page;
}

std::optional<PageStart> ReportLayout::LayOut(int number, PageStart start, ReportPage* page) const {
    const ReportDefinition& d = definition_;
    double y = d.page.margin;
    auto fixed = [&](const Band& band, bool print) {
        if (!band.enabled || !print)
            return;
        if (page)
            PlaceBand(band, y, std::nullopt, number, *page);
        y += band.height;
    };
    fixed(d.pageHeader, true);
    fixed(d.titleBand, number == 1);
    for (const Band& band : d.columnHeader)
        fixed(band, true);
    const double footer = d.pageFooter.enabled ? d.pageFooter.height : 0;
    const double bottom = d.page.ContentBottom() - footer;
    if (page && d.pageFooter.enabled)
        PlaceBand(d.pageFooter, bottom, std::nullopt, number, *page);

    std::vector<double> heights(d.detail.size());
    bool placed = false;
    for (std::size_t r = start.row; r < source_.Rows(); ++r) {
        for (std::size_t b = 0; b < heights.size(); ++b)
            heights[b] = d.detail[b].height;
        source_.BandHeights(r, heights);
        for (int b = r == start.row ? start.band : 0; b < static_cast<int>(heights.size()); ++b) {
            const Band& band = d.detail[static_cast<std::size_t>(b)];
            const double h = heights[static_cast<std::size_t>(b)];
            if (!band.enabled || h <= 0)
                continue;
            // A band taller than the page goes on a page of its own rather than nowhere.
            if (placed && y + h > bottom)
                return PageStart{r, b};
            if (page)
                PlaceBand(band, y, r, number, *page);
            y += h;
            placed = true;
        }
    }
    return std::nullopt;
}

void ReportLayout::PlaceBand(const Band& band, double top, std::optional<std::size_t> row,
                             int pageNumber, ReportPage& page) const {
    const PageGeometry& g = definition_.page;
    const double width = g.ContentWidth();
    for (const BandItem& item : band.items) {
        if (!item.enabled)
            continue;
        const double w = item.toRightEdge ? width - item.x : item.w;
        // An item placed past the edge of the printable width is not printed.
        if (w <= 0 || item.x + w > width + 0.5)
            continue;
        const BoxF box{g.margin + item.x, top + item.y, w, item.h};
        std::optional<std::string> text;
        switch (item.kind) {
        case ItemKind::Label:
            text = item.text;
            break;
        case ItemKind::Field:
            if (row)
                text = source_.FieldText(*row, item);
            break;
        case ItemKind::PageNumber:
            text = std::to_string(pageNumber);
            break;
        case ItemKind::Chart:
            page.charts.push_back({box, item.chart});
            break;
        }
        if (text && !text->empty())
            page.texts.push_back({box, std::move(*text), item.style});
    }
    const double left = g.margin, right = g.margin + width;
    if (band.frameTop)
        page.lines.push_back({left, top, right, top, *band.frameTop});
    if (band.frameBottom)
        page.lines.push_back(
            {left, top + band.height, right, top + band.height, *band.frameBottom});
}

ReportDocument::ReportDocument(ReportDefinition definition, std::unique_ptr<ReportSource> source,
                               std::shared_ptr<const ChartReport> charts)
    : charts_(std::move(charts)), definition_(std::move(definition)), source_(std::move(source)),
      layout_(definition_, *source_) {}

// ---- plain text

std::vector<std::string> PageTextLines(const ReportPage& page) {
    std::vector<const PageText*> texts;
    for (const PageText& t : page.texts)
        texts.push_back(&t);
    std::stable_sort(texts.begin(), texts.end(), [](const PageText* a, const PageText* b) {
        const double ya = std::round(a->box.y), yb = std::round(b->box.y);
        return ya != yb ? ya < yb : a->box.x < b->box.x;
    });
    std::vector<std::string> lines;
    std::size_t used = 0; // characters on the current line
    double lineTop = -1;
    for (const PageText* t : texts) {
        const double top = std::round(t->box.y);
        if (lines.empty() || top != lineTop) {
            lines.emplace_back();
            used = 0;
            lineTop = top;
        }
        const std::size_t n = charCount(t->text);
        const double x = t->box.x - page.geometry.margin;
        double column = x / kCharWidth;
        if (t->style.align == Align::Right)
            column = (x + t->box.w) / kCharWidth - static_cast<double>(n);
        else if (t->style.align == Align::Center)
            column = (x + t->box.w / 2) / kCharWidth - static_cast<double>(n) / 2;
        std::size_t at = column > 0 ? static_cast<std::size_t>(std::lround(column)) : 0;
        // Never over the text before: one blank after it at least.
        if (used > 0 && at <= used)
            at = used + 1;
        lines.back().append(at - used, ' ');
        lines.back() += t->text;
        used = at + n;
    }
    return lines;
}

bool ReportTextPages(ReportLayout& layout, const std::function<bool(std::string_view)>& sink) {
    const int pages = layout.CountPages();
    std::string bytes;
    for (int n = 1; n <= pages; ++n) {
        bytes.clear();
        for (const std::string& line : PageTextLines(layout.Page(n))) {
            platform::appendCp1251(bytes, line);
            bytes += "\r\n";
        }
        bytes += "\r\n";
        if (!sink(bytes))
            return false;
    }
    return true;
}

std::string SaveReportText(ReportDocument& document, const std::filesystem::path& file) {
    platform::removeDeadWritersFiles(file.parent_path()); // a killed save's hidden file
    platform::ReplacingFile out;
    const bool ok = out.open(file) &&
                    ReportTextPages(document.Layout(),
                                    [&](std::string_view bytes) { return out.write(bytes); }) &&
                    out.commit();
    if (ok)
        return {};
    return "Не удалось сохранить отчёт в файл " + file.string() + ": " + WriteErrorReason(errno) +
           ".";
}

} // namespace info
