// The per-well window's reports over odd rows: the per-row rules of the two protocols, their
// texts, and the pagination of both protocols and of a report whose bands have odd heights.
// Input: a report choice and band heights, then rows (ids, names and parameter texts of any
// bytes, extreme numbers).
#include "main/views/ProtocolReports.h"
#include "platform/codec.h"
#include "tests/fuzz/work_row_input.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace info;

namespace {

// Turns fuzz bytes into an odd band layout and into work rows, then compares what the report code
// prints with results worked out here a second way. One reader is consumed from front to back: the
// layout first, then up to 47 rows, then the choices for the two protocols. A step that takes more
// or fewer bytes therefore shifts the meaning of all input after it. Rows pass the per-row rule
// checks before both protocols print them, and every layout ends in the same page check.
constexpr std::uint8_t kSeparator = 0xFF;
constexpr std::string_view kFaultNames[] = {"Стоп: неисправность (работа с ТМС)",
                                            "Стоп: неисправность"};
// Row takes the index as pick % 12, so the position matters: pick 16 gives index 4, which is 311.
// Adding or moving an entry gives existing inputs other ids.
constexpr std::int64_t kIds[] = {0, 300, 301, 305, 311, 312, 402, 406, 410, 411, 299, 313};

// The pick byte is read before the text, and the text runs up to the next 0xFF. With pick 1 and an
// empty text the result is exactly the second fault name; with pick 0 and one blank it is the
// first name with a blank on each side.
std::string Text(fuzz::Reader& r) {
    const std::uint8_t pick = r.u8();
    std::string text(fuzz::text(r.until(kSeparator)));
    // Now and then a name the rules look for, with blanks around it.
    if (pick < 32)
        return text + std::string(kFaultNames[pick & 1]) + text;
    return text;
}

// Kinds 3 to 5 take two more bytes, the others none. The cast to a signed 16-bit value makes the
// upper half negative, so 0xFFF6 becomes -10. The lowest extreme is min + 1, the smallest value
// whose negation still fits in 64 bits.
std::optional<std::int64_t> Number(fuzz::Reader& r) {
    switch (r.u8() % 6) {
    case 0:
        return std::nullopt;
    case 1:
        return std::numeric_limits<std::int64_t>::min() + 1;
    case 2:
        return std::numeric_limits<std::int64_t>::max();
    default:
        return static_cast<std::int16_t>(r.u16());
    }
}

WorkRow Row(fuzz::Reader& r) {
    WorkRow row;
    const std::uint8_t pick = r.u8();
    // Three quarters of the picks use the table, 0xC0 to 0xEF take a free number or none, and from
    // 0xF0 on the Id stays as WorkRow constructs it.
    if (pick < 0xC0)
        row.Id = kIds[pick % std::size(kIds)];
    else if (pick < 0xF0)
        row.Id = Number(r);
    // DT is given a value in each row because CheckProtocols dereferences it for the period text.
    // The offset is in whole minutes, at most 65535, so the rows span about 45 days and need not
    // be in time order.
    row.DT = platform::DateTime::fromMsecs(platform::DateTime{2011, 2, 1, 0, 0, 0, 0}.msecs() +
                                           std::int64_t{r.u16()} * 60000);
    fuzz::FillWorkRow(r, row, Text, Number);
    return row;
}

// Proves the text by reading it back: a value of -10 has to read as -1, however many decimals are
// printed. The point is ruled out first, since after the commas are replaced the two could no
// longer be told apart.
void CheckTenths(std::optional<std::int64_t> value) {
    const std::string text = TenthsText(value);
    fuzz::expect(value.has_value() != text.empty(), "an empty value stays empty");
    if (!value)
        return;
    fuzz::expect(text.find('.') == std::string::npos, "the decimal comma");
    std::string number = text;
    for (char& c : number)
        if (c == ',')
            c = '.';
    char* end = nullptr;
    const double read = std::strtod(number.c_str(), &end);
    const double want = static_cast<double>(*value) * 0.1;
    // strtod has to stop at the very end, so a stray sign or group separator fails. The tolerance
    // is relative because a double cannot hold the largest 64-bit values exactly; for 0 it shrinks
    // to nothing and the text must read as exactly 0.
    fuzz::expect(*end == '\0' && std::abs(read - want) <= std::abs(want) * 1e-14,
                 "tenths read back");
}

// A missing id is checked as 0.
void CheckRules(const WorkRow& row) {
    const std::int64_t id = row.Id.value_or(0);
    const FullRowPrint full = FullRowRules(id, row.Name, row.Par);
    fuzz::expect(full.detailEv == 0 || full.detailEv == 20, "the event line's height");
    fuzz::expect(!full.childUst || full.childEv, "set points come with the value line");
    fuzz::expect(!full.tms || full.regimRizI, "telemetry only on start rows");
    const ParRowPrint par = ParRowRules(id);
    // ParRowRules sees only the id while FullRowRules also gets the name and parameters, so this
    // holds only as long as those texts have no influence on the two flags.
    fuzz::expect(par.tms == full.tms && par.regimRizI == full.regimRizI, "the protocols agree");
    const std::string text = FullEventText(row.Name, row.Par);
    // The joining blank stays even when both parts trim to nothing, so two empty texts give " ".
    fuzz::expect(text == std::string(platform::trim(row.Name)) + " " +
                             std::string(platform::trim(row.Par)),
                 "the event line's text");
    CheckTenths(row.NumAt(WorkField("Ay")));
    CheckTenths(row.NumAt(WorkField("Fy")));
}

// Gives -4096 to 4095.875 in steps of an eighth, which a double holds exactly. Zero and negative
// heights are wanted: such bands must not print.
double OddHeight(fuzz::Reader& r) {
    return static_cast<std::int16_t>(r.u16()) / 8.0;
}

// Pages of a layout: counted, each laid out and turned into text.
int CheckPages(ReportLayout& layout, std::size_t bandsPrinted) {
    const int pages = layout.CountPages();
    fuzz::expect(pages >= 1, "a report has a page");
    // The extra page covers a report with nothing to print, which still has one page. Callers may
    // pass an upper bound instead of the exact number of bands.
    fuzz::expect(static_cast<std::size_t>(pages) <= bandsPrinted + 1, "no empty page");
    int sunk = 0;
    fuzz::expect(ReportTextPages(layout,
                                 [&](std::string_view bytes) {
                                     ++sunk;
                                     return !bytes.empty();
                                 }),
                 "text pages");
    fuzz::expect(sunk == pages, "one text page per page");
    return pages;
}

// Each detail band prints one text naming its row and band: across the pages every printed
// band comes exactly once, in order, and every page holds at least one.
class OddSource : public ReportSource {
public:
    OddSource(std::size_t rows, std::vector<double> heights)
        : rows_(rows), heights_(std::move(heights)) {}
    std::size_t Rows() const override { return rows_; }
    void BandHeights(std::size_t r, std::span<double> heights) const override {
        for (std::size_t b = 0; b < heights.size(); ++b)
            heights[b] = Height(r, b, heights.size());
    }
    // The colon and the absence of blanks are what CheckOddLayout uses to tell these texts from
    // the frame's own, so keep both when changing the format.
    std::optional<std::string> FieldText(std::size_t r, const BandItem& item) const override {
        return std::to_string(r) + ":" + std::to_string(item.field);
    }
    // Heights repeat in a cycle over all bands of all rows: with 3 heights and 2 bands, row 1 band
    // 1 has index 3 and gets height 0 again. The expected list and BandHeights agree only while
    // `bands` counts the disabled bands too.
    double Height(std::size_t r, std::size_t b, std::size_t bands) const {
        return heights_.empty() ? 0 : heights_[(r * bands + b) % heights_.size()];
    }

private:
    std::size_t rows_;
    std::vector<double> heights_;
};

void CheckOddLayout(fuzz::Reader& r) {
    ReportDefinition d = ReportFrame("odd");
    d.page = PageGeometry::A4(r.flag());
    d.pageHeader.height = OddHeight(r);
    d.pageFooter.enabled = r.flag();
    d.pageFooter.height = OddHeight(r);
    const std::size_t bands = 1 + r.u8() % 4;
    for (std::size_t b = 0; b < bands; ++b) {
        Band band("Detail" + std::to_string(b), b == 0 ? BandKind::Detail : BandKind::Child, 16);
        band.enabled = r.u8() >= 32;
        BandItem item;
        item.kind = ItemKind::Field;
        item.field = static_cast<int>(b);
        item.x = 10.0 * static_cast<double>(b);
        item.w = 40;
        band.items.push_back(item);
        d.detail.push_back(band);
    }
    std::vector<double> heights(r.u8() % 16);
    // One height in sixteen is a million, far taller than a page, so the layout must cope with a
    // band that can never fit.
    for (double& h : heights)
        h = r.u8() < 16 ? 1e6 : OddHeight(r);
    const OddSource source(r.u8() % 64, heights);

    // Worked out from the definition alone, without the layout: a band is due when it is enabled
    // and its height is above zero.
    std::vector<std::string> expected;
    for (std::size_t row = 0; row < source.Rows(); ++row)
        for (std::size_t b = 0; b < bands; ++b)
            if (d.detail[b].enabled && source.Height(row, b, bands) > 0)
                expected.push_back(*source.FieldText(row, d.detail[b].items[0]));
    const NominalTextMeasure measure;
    ReportLayout layout(d, source, measure);
    const int pages = CheckPages(layout, expected.size());
    // The cursor runs on across the pages, so a band that is repeated, skipped or moved to another
    // page breaks the comparison at once; bands lost at the very end are caught by the last check.
    std::size_t next = 0;
    for (int n = 1; n <= pages; ++n) {
        const ReportPage page = layout.Page(n);
        std::size_t onPage = 0;
        for (const PageText& t : page.texts) {
            if (t.text.find(':') == std::string::npos || t.text.find(' ') != std::string::npos)
                continue; // the frame's own texts
            fuzz::expect(next < expected.size() && t.text == expected[next], "bands in order");
            ++next;
            ++onPage;
        }
        fuzz::expect(onPage > 0 || expected.empty(), "every page prints a band");
    }
    fuzz::expect(next == expected.size(), "every band printed once");
}

void CheckProtocols(fuzz::Reader& r, const std::vector<WorkRow>& rows) {
    const auto nominal = std::make_shared<NominalTextMeasure>();
    const bool landscape = r.flag();
    // Each protocol consumes its rows by move, so two equal sets are filled.
    ReportRows fullRows = ProtocolReportRows(), parRows = ProtocolReportRows();
    for (const WorkRow& row : rows) {
        fullRows.Add(row);
        parRows.Add(row);
    }
    TWRFull full;
    full.SetLandscape(landscape);
    full.ChildHead().enabled = r.flag();
    full.ChildHeadTMS().enabled = r.flag();
    full.LPeriod().text = ProtocolPeriodText(rows.empty() ? platform::DateTime{} : *rows[0].DT,
                                             rows.empty() ? platform::DateTime{} : *rows.back().DT);
    for (Band& band : full.Report.detail)
        if (r.u8() < 32)
            band.height = OddHeight(r);
    const auto fullDoc = full.Generate(std::move(fullRows), nominal);
    // Rows times bands is only an upper bound here, as the rules may leave bands out of a row.
    CheckPages(fullDoc->Layout(), rows.size() * full.Report.detail.size());

    TWRPar par;
    // Takes the other orientation, so that each execution lays out both.
    par.SetLandscape(!landscape);
    par.QRDBText10().enabled = r.flag();
    const auto parDoc = par.Generate(std::move(parRows), nominal);
    CheckPages(parDoc->Layout(), rows.size() * par.Report.detail.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader r({data, size});
    CheckOddLayout(r);
    const std::size_t count = r.u8() % 48;
    std::vector<WorkRow> rows;
    // Stops when the input runs out, so a short input does not fill the report with rows made of
    // no data.
    for (std::size_t i = 0; i < count && !r.empty(); ++i)
        rows.push_back(Row(r));
    for (const WorkRow& row : rows)
        CheckRules(row);
    CheckProtocols(r, rows);
    return 0;
}
