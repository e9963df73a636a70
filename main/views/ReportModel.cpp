/*
 * Breaks band reports into pages, places their texts, lines and chart boxes on each page, and
 * renders pages as character lines or a Windows-1251 file. One routine, LayOut, does both counting
 * and drawing: CountPages runs it without a page to collect where pages start, and Page runs it
 * again from a collected start to fill a page. Both runs take heights and line breaks from the
 * same helpers and the same TextMeasure, which keeps the drawn pages in step with the counted
 * ones. The text export counts first, then lays out, renders and hands over one page at a time.
 */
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

// Counts characters by leaving out UTF-8 continuation bytes (10xxxxxx): a four-letter Cyrillic
// word of 8 bytes gives 4.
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
        // Codes that the platform helper has no wording for end in the general disk-write phrase,
        // so the operator gets a reason in either case.
        return platform::writeFailureReason(error).value_or("ошибка записи на диск");
    }
}

// One template serves the const and the mutable accessors, since auto& takes over the constness of
// the container. With duplicate names the first item wins.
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

// The position after the character at `pos`.
std::size_t NextChar(std::string_view utf8, std::size_t pos) {
    // The position moves by at least one byte even on a stray continuation byte, so loops built on
    // it come to an end.
    for (++pos; pos < utf8.size() && (utf8[pos] & 0xC0) == 0x80;)
        ++pos;
    return pos;
}

// The longest start of `word` no wider than `width`, in whole characters and at least one.
std::size_t FittingStart(std::string_view word, double width, const TextStyle& style,
                         const TextMeasure& measure) {
    // Ends of the word's characters in bytes, so that a cut cannot fall inside a UTF-8 sequence.
    std::vector<std::size_t> ends;
    for (std::size_t pos = 0; pos < word.size(); pos = NextChar(word, pos))
        ends.push_back(NextChar(word, pos));
    // The binary search relies on a longer start being no narrower than a shorter one. It begins
    // at the second character: the first is taken even when it is wider than the box, so a caller
    // gets at least one character further. The word must not be empty, or begin() + 1 would lie
    // past the end.
    const auto fits = std::partition_point(ends.begin() + 1, ends.end(), [&](std::size_t end) {
        return measure.Width(word.substr(0, end), style) <= width;
    });
    return *(fits - 1);
}

// The end of the word that follows `pos` (blanks before it included).
std::size_t WordEnd(std::string_view text, std::size_t pos) {
    const std::size_t word = text.find_first_not_of(' ', pos);
    // When only blanks are left the end of the text is returned, so trailing blanks count with the
    // last word. For "ab cd", position 0 gives 2 and position 2 gives 5.
    return word == std::string_view::npos ? text.size()
                                          : std::min(text.find(' ', word), text.size());
}

// Where a block of `lines` lines begins below an item's top: centred in its box when they fit
// there, else at its top.
double BlockOffset(const BandItem& item, std::size_t lines, double spacing) {
    return std::max(0.0, (item.h - static_cast<double>(lines) * spacing) / 2);
}

} // namespace

double NominalTextMeasure::Width(std::string_view utf8, const TextStyle& style) const {
    // An 8-point character is 0.5 * 8 * 96 / 72 = 5.33 units wide; the line spacing for that size
    // is 12.8.
    return static_cast<double>(charCount(utf8)) * 0.5 * style.size * kReportDpi / 72.0;
}

double NominalTextMeasure::LineSpacing(const TextStyle& style) const {
    return 1.2 * style.size * kReportDpi / 72.0;
}

std::vector<std::string> BreakLines(std::string_view text, double width, const TextStyle& style,
                                    const TextMeasure& measure) {
    // Empty and all-blank texts leave here as a single line, so the result has at least one line
    // and the loop below starts with a word to place.
    if (text.find_first_not_of(' ') == std::string_view::npos ||
        measure.Width(text, style) <= width)
        return {std::string(text)};
    std::vector<std::string> lines;
    // Greedy filling: each line takes whole words while they fit. With the nominal measure at 8
    // points and a width of 32 (six characters), "aaa bb cccc" becomes "aaa bb" and "cccc", and
    // "abcdefgh" becomes "abcdef" and "gh".
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = start;
        for (std::size_t next = WordEnd(text, end);
             measure.Width(text.substr(start, next - start), style) <= width;
             next = WordEnd(text, end)) {
            end = next;
            // At the end of the text WordEnd would return the same position again, and the
            // condition would hold for good.
            if (end == text.size())
                break;
        }
        if (end == start) // the word alone is wider
            end = start + FittingStart(text.substr(start, WordEnd(text, start) - start), width,
                                       style, measure);
        lines.emplace_back(text.substr(start, end - start));
        // The blanks at the break are dropped. If nothing else follows, start becomes the text's
        // size and no empty line is added.
        start = std::min(text.find_first_not_of(' ', end), text.size());
    }
    return lines;
}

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

ReportLayout::ReportLayout(const ReportDefinition& definition, const ReportSource& source,
                           const TextMeasure& measure)
    : definition_(definition), source_(source), measure_(measure) {}

// Page starts are computed once and kept, so the definition's bands and the source's rows have to
// be settled before the first call. A report without rows still has one page, with its fixed
// bands.
int ReportLayout::CountPages() {
    if (counted_)
        return PageCount();
    starts_.assign(1, PageStart{});
    // The size of starts_ is the number of the page being measured. The number matters even
    // without drawing: the title takes room on page 1 only, and a wrapping page number could
    // change a band's height. The loop ends because LayOut puts at least one band on a page before
    // it asks for another.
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
    // Page 1 needs no count because starts_ is created with the first row's start in it. A refused
    // number still returns a page with its number and geometry, but with nothing placed on it.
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
        // Fixed bands have no row, so field items in them yield no text and add no height.
        const double h = BandHeight(band, band.height, std::nullopt, number);
        if (page)
            PlaceBand(band, y, h, std::nullopt, number, *page);
        y += h;
    };
    fixed(d.pageHeader, true);
    fixed(d.titleBand, number == 1);
    for (const Band& band : d.columnHeader)
        fixed(band, true);
    // The footer is measured before the rows because its height, grown by wrapping if need be,
    // sets the bottom that the detail bands must stay above.
    const double footer = d.pageFooter.enabled
                              ? BandHeight(d.pageFooter, d.pageFooter.height, std::nullopt, number)
                              : 0;
    const double bottom = d.page.ContentBottom() - footer;
    if (page && d.pageFooter.enabled)
        PlaceBand(d.pageFooter, bottom, footer, std::nullopt, number, *page);

    std::vector<double> heights(d.detail.size());
    bool placed = false;
    for (std::size_t r = start.row; r < source_.Rows(); ++r) {
        // The heights are reset for each row, since the source may have changed or zeroed them for
        // the row before.
        for (std::size_t b = 0; b < heights.size(); ++b)
            heights[b] = d.detail[b].height;
        source_.BandHeights(r, heights);
        // Only the first row of the page resumes at a later band; the rows after it begin with
        // band 0. This lets a row's bands be split between pages, while a single band stays whole.
        for (int b = r == start.row ? start.band : 0; b < static_cast<int>(heights.size()); ++b) {
            const Band& band = d.detail[static_cast<std::size_t>(b)];
            // Bands that do not print are passed over before the page-break test, so they cannot
            // cause a last page without rows.
            if (!band.enabled || heights[static_cast<std::size_t>(b)] <= 0)
                continue;
            const double h = BandHeight(band, heights[static_cast<std::size_t>(b)], r, number);
            // A band taller than the page goes on a page of its own rather than nowhere.
            if (placed && y + h > bottom)
                return PageStart{r, b};
            // With no footer, no headers and one 14-unit band per row, a landscape page runs from
            // 37.8 to 755.9 and holds 51 rows. The 52nd would end at 765.8, so the next page
            // starts at row 51, band 0.
            if (page)
                PlaceBand(band, y, h, r, number, *page);
            y += h;
            placed = true;
        }
    }
    return std::nullopt;
}

// An item that overruns the printable width by more than half a unit is dropped whole, not
// clipped. In landscape (1046.9) an item at x 1000 with w 60 gives 0, while with toRightEdge it
// gets 46.9.
double ReportLayout::ItemWidth(const BandItem& item) const {
    const double width = definition_.page.ContentWidth();
    const double w = item.toRightEdge ? width - item.x : item.w;
    // An item placed past the edge of the printable width is not printed.
    return w <= 0 || item.x + w > width + 0.5 ? 0 : w;
}

std::optional<std::string>
ReportLayout::ItemText(const BandItem& item, std::optional<std::size_t> row, int pageNumber) const {
    switch (item.kind) {
    case ItemKind::Label:
        return item.text;
    case ItemKind::Field:
        return row ? source_.FieldText(*row, item) : std::nullopt;
    case ItemKind::PageNumber:
        return std::to_string(pageNumber);
    case ItemKind::Chart:
        break;
    }
    return std::nullopt;
}

// Without wrap the text stays one line however wide it is; fitting it into the box is left to
// whoever draws it.
std::vector<std::string> ReportLayout::ItemLines(const BandItem& item,
                                                 const std::string& text) const {
    if (!item.style.wrap)
        return {text};
    return BreakLines(text, ItemWidth(item), item.style, measure_);
}

// Takes the largest need among the wrapping items; the others keep their places within the grown
// band. It must use the same ItemLines and BlockOffset as PlaceBand, or lines would be drawn
// outside the height reserved here.
double ReportLayout::BandHeight(const Band& band, double height, std::optional<std::size_t> row,
                                int pageNumber) const {
    double grown = height;
    for (const BandItem& item : band.items) {
        if (!item.enabled || !item.style.wrap || ItemWidth(item) <= 0)
            continue;
        const std::optional<std::string> text = ItemText(item, row, pageNumber);
        const std::size_t lines = text && !text->empty() ? ItemLines(item, *text).size() : 0;
        if (lines < 2)
            continue;
        const double spacing = measure_.LineSpacing(item.style);
        // The gap under the item's box is kept below the last line. In a band of height 20 with an
        // item at y 2 and h 14, two nominal 8-point lines (25.6) overflow the box and start at its
        // top, so the band grows to 2 + 25.6 + 4 = 31.6.
        const double below = std::max(0.0, height - item.y - item.h);
        grown = std::max(grown, item.y + BlockOffset(item, lines, spacing) +
                                    static_cast<double>(lines) * spacing + below);
    }
    return grown;
}

// Expects the height that BandHeight returned, since the bottom frame line is drawn there. Item
// positions count from the margin and the band's top and become paper coordinates here.
void ReportLayout::PlaceBand(const Band& band, double top, double height,
                             std::optional<std::size_t> row, int pageNumber,
                             ReportPage& page) const {
    const PageGeometry& g = definition_.page;
    for (const BandItem& item : band.items) {
        const double w = item.enabled ? ItemWidth(item) : 0;
        if (w <= 0)
            continue;
        const BoxF box{g.margin + item.x, top + item.y, w, item.h};
        if (item.kind == ItemKind::Chart) {
            page.charts.push_back({box, item.chart});
            continue;
        }
        const std::optional<std::string> text = ItemText(item, row, pageNumber);
        if (!text || text->empty())
            continue;
        std::vector<std::string> lines = ItemLines(item, *text);
        // A single line keeps the item's whole box, unlike broken texts, whose boxes are one line
        // high.
        if (lines.size() == 1) {
            page.texts.push_back({box, std::move(lines.front()), item.style});
            continue;
        }
        // A broken text: one line under the other, each in a box of its own.
        const double spacing = measure_.LineSpacing(item.style);
        const double first = box.y + BlockOffset(item, lines.size(), spacing);
        for (std::size_t k = 0; k < lines.size(); ++k)
            page.texts.push_back({{box.x, first + static_cast<double>(k) * spacing, w, spacing},
                                  std::move(lines[k]),
                                  item.style});
    }
    const double left = g.margin, right = g.margin + g.ContentWidth();
    if (band.frameTop)
        page.lines.push_back({left, top, right, top, *band.frameTop});
    if (band.frameBottom)
        page.lines.push_back({left, top + height, right, top + height, *band.frameBottom});
}

// layout_ keeps references to the definition, the source and the measure, so those members must
// stay declared before it. The source must not be null, as it is dereferenced here; a null measure
// is replaced by the nominal one.
ReportDocument::ReportDocument(ReportDefinition definition, std::unique_ptr<ReportSource> source,
                               std::shared_ptr<const TextMeasure> measure,
                               std::shared_ptr<const ChartReport> charts)
    : charts_(std::move(charts)), definition_(std::move(definition)), source_(std::move(source)),
      measure_(measure ? std::move(measure) : std::make_shared<NominalTextMeasure>()),
      layout_(definition_, *source_, *measure_) {}

// ---- plain text

std::vector<std::string> PageTextLines(const ReportPage& page) {
    std::vector<const PageText*> texts;
    for (const PageText& t : page.texts)
        texts.push_back(&t);
    // Texts whose tops round to the same unit share a line and run from left to right. The
    // grouping below rounds in the same way, as otherwise one line could come apart. Sorting is
    // needed because LayOut places the footer before the rows.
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
        // A box at x 60 and 60 wide with a four-character text gives column 10 when left-aligned,
        // 16 when right-aligned and 13 when centred.
        double column = x / kCharWidth;
        if (t->style.align == Align::Right)
            column = (x + t->box.w) / kCharWidth - static_cast<double>(n);
        else if (t->style.align == Align::Center)
            column = (x + t->box.w / 2) / kCharWidth - static_cast<double>(n) / 2;
        // A text too long for its place could get a negative column and starts at 0 instead.
        std::size_t at = column > 0 ? static_cast<std::size_t>(std::lround(column)) : 0;
        // Never over the text before: one blank after it at least.
        if (used > 0 && at <= used)
            at = used + 1;
        // `used` is the column just after the last character, and `at` is not below it here, so
        // the unsigned difference cannot wrap around. A text due at column 8 on a line filled to
        // 10 goes to 11.
        lines.back().append(at - used, ' ');
        lines.back() += t->text;
        used = at + n;
    }
    return lines;
}

bool ReportTextPages(ReportLayout& layout, const std::function<bool(std::string_view)>& sink) {
    // Counting has to come first, because Page returns an empty page for numbers above 1 until
    // then.
    const int pages = layout.CountPages();
    std::string bytes;
    for (int n = 1; n <= pages; ++n) {
        bytes.clear();
        for (const std::string& line : PageTextLines(layout.Page(n))) {
            platform::appendCp1251(bytes, line);
            bytes += "\r\n";
        }
        bytes += "\r\n";
        // The buffer is reused for the next page, so the sink must take its bytes before it
        // returns.
        if (!sink(bytes))
            return false;
    }
    return true;
}

std::string SaveReportText(ReportDocument& document, const std::filesystem::path& file) {
    platform::removeDeadWritersFiles(file.parent_path()); // a killed save's hidden file
    platform::ReplacingFile out;
    // The steps are chained so that commit is reached only when the file was opened and every page
    // was accepted.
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
