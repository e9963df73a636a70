/*
 * Builds the band layouts of the two protocols and decides, row by row, which bands and fields
 * print. Column tables feed AddColumns, which makes a header label and a value field from each
 * entry. Generate pairs the finished definition with a row source that owns its snapshot of rows;
 * the source answers the layout through BandHeights and FieldText, which take their decisions from
 * FullRowRules or ParRowRules. Band heights are addressed by index, so the order of the detail
 * bands and the indices used in the sources must change together.
 */
#include "main/views/ProtocolReports.h"

#include "main/views/ChartText.h"
#include "main/views/CsvExport.h"
#include "platform/codec.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace info {

namespace {

// Work field positions.
enum : int {
    // Positions in the work row, numbered as WorkFieldView reads them: 1 is DT and 5 is Regim. The
    // special ids of the header start at 100, so one int can carry either kind.
    fDT = 1,
    fRegim = 5,
    fN = 6,
    fI = 7,
    fIvdA = 8,
    fIvdB = 9,
    fIvdC = 10,
    fUvdUV = 11,
    fUvdVW = 12,
    fUvdWU = 13,
    fUinAB = 14,
    fUinBC = 15,
    fUinCA = 16,
    fT1 = 17,
    fT2 = 18,
    fRiz = 19,
    fIPercent = 22,
    fU2 = 23,
    fUN = 24,
    fUIp = 25,
    fUZp = 26,
    fUIn = 27,
    fUZn = 28,
    fTvd = 30,
    fPnas = 31,
    fAx = 32,
    fFx = 33,
    fAy = 34,
    fFy = 35,
    fAz = 36,
    fFz = 37,
    fKalibr = 38,
};

// Which rule of a protocol decides whether a field prints.
enum class Rule { Always, Tms, RegimRizI, Never };

// A field not listed here prints whenever its band does, so a new telemetry field has to join the
// Tms group to be held back on other rows.
Rule FieldRule(int field) {
    switch (field) {
    case fAx:
    case fFx:
    case fAz:
    case fFz:
    case fKalibr:
    case kFieldAyTenth:
    case kFieldFyTenth:
        return Rule::Tms;
    case fRegim:
    case fRiz:
    case fI:
        return Rule::RegimRizI;
    case fAy:
    case fFy:
    case fTvd:
    case fPnas:
        return Rule::Never;
    default:
        return Rule::Always;
    }
}

bool Printed(int field, bool tms, bool regimRizI) {
    switch (FieldRule(field)) {
    case Rule::Tms:
        return tms;
    case Rule::RegimRizI:
        return regimRizI;
    case Rule::Never:
        return false;
    default:
        return true;
    }
}

// ---- band items

constexpr double kHeaderPt = 7, kValuePt = 7.5, kLinePt = 8;

// The height follows from the type size, two units a point: 7.5 pt gives 15, which from y 1 just
// fills a value band of 16. Callers that pass a width of 0 set toRightEdge afterwards.
BandItem Label(std::string name, std::string text, double x, double y, double w, double pt,
               Align align = Align::Left) {
    BandItem i;
    i.name = std::move(name);
    i.text = std::move(text);
    i.x = x;
    i.y = y;
    i.w = w;
    i.h = pt * 2;
    i.style.size = pt;
    i.style.align = align;
    return i;
}

BandItem Field(std::string name, int field, double x, double y, double w, double pt,
               Align align = Align::Right) {
    BandItem i = Label(std::move(name), "", x, y, w, pt, align);
    i.kind = ItemKind::Field;
    i.field = field;
    return i;
}

BandItem Disabled(BandItem item) {
    item.enabled = false;
    return item;
}

// A column of a protocol: its header label and its field.
struct Column {
    const char* label;
    const char* labelName; // "" when the form's name is of no interest
    int field;
    const char* fieldName;
    double x, w;
    double fieldX = -1; // the field's own left, when not the label's
};

// Only appends, one label and one field per column in table order, so TWRPar can call it twice on
// the same bands.
void AddColumns(Band& header, Band& values, std::span<const Column> columns, double headerY,
                double headerH, bool wrap) {
    for (const Column& c : columns) {
        const Align align = c.field == fRegim || c.field == fDT ? Align::Left : Align::Right;
        BandItem label = Label(c.labelName, c.label, c.x, headerY, c.w, kHeaderPt, align);
        label.h = headerH;
        label.style.wrap = wrap;
        header.items.push_back(std::move(label));
        const double fx = c.fieldX >= 0 ? c.fieldX : c.x;
        // What fieldX moves to the right is taken off the width, so label and field keep a common
        // right edge: for QRDBText23 the shift is 742 - 734 = 8, the width 40 - 8 = 32 and the
        // edge 774.
        BandItem field = Field(c.fieldName, c.field, fx, 1, c.w - (fx - c.x), kValuePt, align);
        // A regime is a text of the description: the one column whose width no value bounds.
        field.style.wrap = c.field == fRegim;
        values.items.push_back(std::move(field));
    }
}

// ---- TWRFull

// The value line, under the column header's second row. The first telemetry column (QRLabel25,
// QRDBText23) begins at 734, past the printable width of a portrait page.
constexpr std::array<Column, 22> kFullColumns = {{
    {"Режим", "", fRegim, "Regim", 0, 128},
    {"N об/мин", "", fN, "N", 132, 40},
    {"Iвд A", "", fI, "I", 174, 40},
    {"Uав В", "", fUinAB, "UinAB", 216, 40},
    {"Uвс В", "", fUinBC, "UinBC", 258, 40},
    {"Uса В", "", fUinCA, "UinCA", 300, 40},
    {"Uuv В", "", fUvdUV, "UvdUV", 342, 40},
    {"Uvw В", "", fUvdVW, "UvdVW", 384, 40},
    {"Uwu В", "", fUvdWU, "UvdWU", 426, 40},
    {"Iu A", "", fIvdA, "IvdA", 468, 40},
    {"Iv A", "", fIvdB, "IvdB", 510, 40},
    {"Iw  A", "", fIvdC, "IvdC", 552, 40},
    {"Rиз кОм", "", fRiz, "Riz", 594, 40},
    {"t1 С°", "", fT1, "T1", 636, 40},
    {"t2 С°", "", fT2, "T2", 678, 40},
    {"tос С°", "QRLabel25", fAx, "QRDBText23", 734, 40, 742},
    {"tвд С°", "", fFx, "Fx", 776, 40},
    {"Gx g", "", kFieldAyTenth, "QRLabelAyFull", 818, 40},
    {"Gy g", "", kFieldFyTenth, "QRLabelFyFull", 860, 40},
    {"Рос атм", "", fAz, "Az", 902, 46},
    {"Рвд атм", "", fFz, "Fz", 950, 46},
    {"Калибр", "", fKalibr, "Kalibr", 998, 48},
}};

Band FullColumnHeader() {
    Band h{"ColumnHeaderBand1", BandKind::ColumnHeader, 36};
    h.frameBottom = 0;
    h.items.push_back(Label("", "Дата      Время", 0, 2, 110, kHeaderPt));
    h.items.push_back(Label("", "Событие", 112, 2, 200, kHeaderPt));
    // Spans the six output columns of kFullColumns, from Uuv at 342 to the right edge of Iw at 552
    // + 40 = 592, hence the width 250. Moving those columns means moving this label too.
    h.items.push_back(
        Label("", "Напряжение и ток на выходе ПЧ станции", 342, 2, 250, kHeaderPt, Align::Center));
    h.items.push_back(Disabled(Label("", "Твд, С°", 0, 19, 40, kHeaderPt)));
    h.items.push_back(Disabled(Label("", "Pнасос, ", 0, 19, 40, kHeaderPt)));
    return h;
}

// The set points in one line, each value with room for the widest one a set point can hold
// ("-65407"; 10000 where the description lacks the parameter).
Band FullSetPoints() {
    // The set-point fields fall under Rule::Always, so on rows without set points it is the zero
    // height of this band alone that suppresses them.
    Band b{"ChildUst", BandKind::Child, 24};
    auto text = [&](const char* t, double x, double w) {
        b.items.push_back(Label("", t, x, 4, w, kValuePt));
    };
    auto value = [&](const char* name, int field, double x) {
        b.items.push_back(Field(name, field, x, 4, 34, kValuePt, Align::Left));
    };
    text("Уставки:", 0, 44);
    text("N,об/мин=", 50, 52);
    value("UN", fUN, 104);
    text("I,%=", 142, 24);
    value("I%", fIPercent, 168);
    text("Uвт,В=", 206, 36);
    value("U2", fU2, 244);
    text("Перегруз:", 286, 50);
    value("UIp", fUIp, 338);
    text("A, ", 374, 14);
    value("UZp", fUZp, 390);
    text("%", 426, 10);
    text("Недогруз:", 446, 50);
    value("UIn", fUIn, 498);
    text("A,", 534, 12);
    value("UZn", fUZn, 548);
    text("%", 584, 10);
    return b;
}

// The telemetry child band of both protocols, which never prints.
Band ChildTms() {
    Band tms{"ChildTMS", BandKind::Child, 16};
    tms.items.push_back(Field("Tvd", fTvd, 0, 1, 40, kValuePt));
    tms.items.push_back(Field("Pnas", fPnas, 44, 1, 40, kValuePt));
    return tms;
}

std::vector<Band> FullDetail(Band& header) {
    Band ev{"DetailEv", BandKind::Detail, 20};
    ev.items.push_back(Field("DT", fDT, 0, 3, 110, kLinePt, Align::Left));
    BandItem name = Field("LName", kFieldLName, 112, 3, 0, kLinePt, Align::Left);
    name.toRightEdge = true;
    name.style.wrap = true;
    ev.items.push_back(std::move(name));

    Band values{"ChildEv", BandKind::Child, 16};
    AddColumns(header, values, kFullColumns, 19, 14, false);
    // The raw Ay and Fy share their places with the tenths fields of the table. FieldRule answers
    // Never for the raw ones, so the two do not overprint.
    values.items.push_back(Field("Ay", fAy, 818, 1, 40, kValuePt));
    values.items.push_back(Field("Fy", fFy, 860, 1, 40, kValuePt));
    values.items.push_back(Disabled(Field("Tvd", fTvd, 0, 1, 40, kValuePt)));
    values.items.push_back(Disabled(Field("Pnas", fPnas, 0, 1, 40, kValuePt)));

    return {std::move(ev), std::move(values), FullSetPoints(), ChildTms()};
}

class FullSource : public ReportSource {
public:
    explicit FullSource(ReportRows rows) : rows_(std::move(rows)) {}
    std::size_t Rows() const override { return rows_.Size(); }

    // Bands: DetailEv, ChildEv, ChildUst, ChildTMS.
    void BandHeights(std::size_t r, std::span<double> heights) const override {
        // An entry left alone keeps the height the caller put there, and 0 removes the band. The
        // event line alone gets its height written outright, 20 or 0. The indices follow the order
        // in which FullDetail returns its bands.
        const FullRowPrint p = Rules(r);
        heights[0] = p.detailEv;
        if (!p.childEv)
            heights[1] = 0;
        if (!p.childUst)
            heights[2] = 0;
        heights[3] = 0;
    }

    std::optional<std::string> FieldText(std::size_t r, const BandItem& item) const override {
        // The event line is a composed text and not a work field, so it is answered before the
        // rules and does not reach FieldValue. For other items nullopt means the field does not
        // print on this row, while an empty string is a printed field without a value.
        if (item.field == kFieldLName)
            return FullEventText(rows_.Name(r), rows_.Par(r));
        const FullRowPrint p = Rules(r);
        if (!Printed(item.field, p.tms, p.regimRizI))
            return std::nullopt;
        return FieldValue(rows_, r, item.field);
    }

    // Static because ParSource uses it too. The tenths are derived from the stored Ay and Fy, so
    // both must stay among kKeptFields although their own items do not print.
    static std::string FieldValue(const ReportRows& rows, std::size_t r, int field) {
        if (field == kFieldAyTenth)
            return TenthsText(rows.Num(r, fAy));
        if (field == kFieldFyTenth)
            return TenthsText(rows.Num(r, fFy));
        return rows.Text(r, field);
    }

private:
    FullRowPrint Rules(std::size_t r) const {
        return FullRowRules(rows_.Id(r).value_or(0), rows_.Name(r), rows_.Par(r));
    }
    ReportRows rows_;
};

// ---- TWRPar

// One line per row; the first telemetry column (QRLabel10, QRDBText10) begins at 734. Each value
// column holds the widest value ("-65407"), a date the widest date; the regime wraps.
constexpr std::array<Column, 22> kParColumns = {{
    {"Дата      Время", "", fDT, "DT", 0, 96},
    {"N, об/мин", "", fN, "N", 98, 33},
    {"Uав, В", "", fUinAB, "UinAB", 133, 33},
    {"Uвс, В", "", fUinBC, "UinBC", 168, 33},
    {"Uса, В", "", fUinCA, "UinCA", 203, 33},
    {"Uuv В", "", fUvdUV, "UvdUV", 238, 33},
    {"Uvw В", "", fUvdVW, "UvdVW", 273, 33},
    {"Uwu В", "", fUvdWU, "UvdWU", 308, 33},
    {"Ia A", "", fIvdA, "IvdA", 343, 33},
    {"Ib A", "", fIvdB, "IvdB", 378, 33},
    {"Ic A", "", fIvdC, "IvdC", 413, 33},
    {"Rиз кОм", "", fRiz, "Riz", 448, 33},
    {"t1, С°", "", fT1, "T1", 483, 33},
    {"t2, С°", "", fT2, "T2", 518, 33},
    {"Режим", "", fRegim, "Regim", 557, 124},
    {"Iвд, A", "", fI, "I", 684, 33},
    {"tос, С°", "QRLabel10", fAx, "QRDBText10", 734, 40, 742},
    {"tвд С°", "", fFx, "Fx", 776, 40},
    {"Gx g", "", kFieldAyTenth, "QRLabelAyPar", 818, 40},
    {"Gy, g", "", kFieldFyTenth, "QRLabelFyPar", 860, 40},
    {"Рос, атм", "", fAz, "Az", 902, 46},
    {"Рвд, атм", "", fFz, "Fz", 950, 46},
}};
constexpr Column kParKalibr = {"Калибр", "", fKalibr, "Kalibr", 998, 48};

// A row here has one band of values, left at the caller's height; only the telemetry child is
// removed. The row's id therefore decides which fields stay blank, not whether the line appears.
class ParSource : public ReportSource {
public:
    explicit ParSource(ReportRows rows) : rows_(std::move(rows)) {}
    std::size_t Rows() const override { return rows_.Size(); }
    // Bands: DetailBand1, ChildTMS.
    void BandHeights(std::size_t, std::span<double> heights) const override { heights[1] = 0; }
    std::optional<std::string> FieldText(std::size_t r, const BandItem& item) const override {
        const ParRowPrint p = ParRowRules(rows_.Id(r).value_or(0));
        if (!Printed(item.field, p.tms, p.regimRizI))
            return std::nullopt;
        return FullSource::FieldValue(rows_, r, item.field);
    }

private:
    ReportRows rows_;
};

// Holds numeric positions only; DT and the texts are not listed. A numeric column added to either
// protocol needs its position here as well, with the array size raised to match.
constexpr std::array<int, 30> kKeptFields = {
    fN,     fI,  fIvdA, fIvdB, fIvdC, fUvdUV, fUvdVW,    fUvdWU, fUinAB, fUinBC,
    fUinCA, fT1, fT2,   fRiz,  fTvd,  fPnas,  fAx,       fFx,    fAy,    fFy,
    fAz,    fFz, fUN,   fUIp,  fUZp,  fUIn,   fIPercent, fU2,    fUZn,   fKalibr};

} // namespace

// ---- rules

FullRowPrint FullRowRules(std::int64_t id, std::string_view name, std::string_view par) {
    FullRowPrint p;
    p.childEv = (id >= 402 && id <= 410) || id == 300 || id == 301 || id == 311 || id == 312;
    const std::string_view n = platform::trim(name);
    // Parameters made of blanks count as empty, since the text is trimmed first. The two names
    // catch stop rows whose id is neither 311 nor 312; for those the match affects the event line
    // only.
    if (platform::trim(par).empty() &&
        (id == 311 || id == 312 || n == "Стоп: неисправность (работа с ТМС)" ||
         n == "Стоп: неисправность"))
        p.detailEv = 0;
    p.childUst = id == 311 || id == 312;
    p.tms = id == 312 || id == 301;
    p.regimRizI = id >= 300 && id <= 312;
    return p;
}

std::string FullEventText(std::string_view name, std::string_view par) {
    return std::string(platform::trim(name)) + " " + std::string(platform::trim(par));
}

// The braces fill tms first and regimRizI second, as ParRowPrint declares them. Both are bool, so
// reordering the members would swap their meanings without a compile error.
ParRowPrint ParRowRules(std::int64_t id) {
    return {id == 312 || id == 301, id >= 300 && id <= 312};
}

std::string TenthsText(std::optional<std::int64_t> value) {
    if (!value)
        return {};
    char buf[64];
    // Fifteen significant digits hide the binary rounding of the product: 3 * 0.1 is
    // 0.30000000000000004 as a double but prints as 0.3. The g format also drops trailing zeros,
    // so 40 becomes "4".
    std::snprintf(buf, sizeof buf, "%.15g", static_cast<double>(*value) * 0.1);
    std::string s = buf;
    for (char& c : s)
        if (c == '.')
            c = ',';
    return s;
}

std::string ProtocolPeriodText(const platform::DateTime& first, const platform::DateTime& last) {
    constexpr std::string_view format = "dd.mm.yy  hh:mm:ss ";
    return "c " + FormatPattern(first, format) + " по " + FormatPattern(last, format);
}

std::string PageCaption(std::string_view caption) {
    // Without a colon find gives npos and substr takes the whole text; a caption that begins with
    // a colon gives an empty label.
    return std::string(caption.substr(0, caption.find(':')));
}

// Reads LPage as it stands, so the page label has to be set before this is called. "Протокол
// работы" gives the prefix "Протокол_работы__".
std::string ReportFileName(const ReportDefinition& report, std::string_view extension) {
    std::string prefix = report.title;
    std::replace(prefix.begin(), prefix.end(), ' ', '_');
    return SuggestedFileName(report.pageHeader.Item("LPage").text, prefix + "__", extension);
}

void SetFooter(ReportDefinition& definition, const ReportFooter& footer) {
    definition.pageFooter.Item("PrintTime").text = platform::dateTimeToStr(footer.printed);
    definition.pageFooter.Item("Organisation").text = footer.organisation;
}

ReportRows ProtocolReportRows() {
    return ReportRows(kKeptFields);
}

ReportDefinition ReportFrame(std::string title) {
    ReportDefinition d;
    // The title is copied here because the caption label below moves from the parameter, after
    // which it must not be read.
    d.title = title;
    d.pageHeader = Band{"PageHeaderBand1", BandKind::PageHeader, 44};
    // The caption, the period and the organisation are the user's texts: they wrap.
    BandItem page = Label("LPage", "", 0, 0, 0, kLinePt);
    page.toRightEdge = true;
    page.style.wrap = true;
    BandItem caption = Label("Title", std::move(title), 0, 16, 0, 14, Align::Center);
    caption.toRightEdge = true;
    caption.style.bold = true;
    caption.style.wrap = true;
    // Overrides the 28 that Label derives from 14 pt: 16 + 24 = 40 leaves 4 units free in the band
    // of 44. LPage ends at 16, just where this caption begins.
    caption.h = 24;
    d.pageHeader.items = {std::move(page), std::move(caption)};

    d.titleBand = Band{"TitleBand1", BandKind::Title, 28};
    BandItem period = Label("LPeriod", "", 0, 4, 0, 10, Align::Center);
    period.toRightEdge = true;
    period.style.wrap = true;
    d.titleBand.items = {std::move(period)};

    d.pageFooter = Band{"PageFooterBand1", BandKind::PageFooter, 20};
    d.pageFooter.frameTop = 0x808080;
    BandItem number = Label("PageNumber", "", 0, 4, 24, kHeaderPt, Align::Right);
    number.kind = ItemKind::PageNumber;
    BandItem org = Label("Organisation", "", 330, 4, 0, kHeaderPt, Align::Right);
    org.toRightEdge = true;
    org.style.wrap = true;
    d.pageFooter.items = {std::move(number), Label("", "стр.", 28, 4, 30, kHeaderPt),
                          Label("PrintTime", "", 120, 4, 200, kHeaderPt), std::move(org)};
    return d;
}

TWRFull::TWRFull() : Report(ReportFrame("Протокол работы")) {
    Band header = FullColumnHeader();
    // FullDetail appends the column labels to the header, so it has to run before the header is
    // moved into columnHeader.
    Report.detail = FullDetail(header);
    Report.columnHeader = {std::move(header), Band{"ChildHead", BandKind::Child, 16},
                           Band{"ChildHeadTMS", BandKind::Child, 16}};
}

std::shared_ptr<ReportDocument>
TWRFull::Generate(ReportRows rows, std::shared_ptr<const TextMeasure> measure) const {
    // Report is passed as a const lvalue, so the form keeps its definition and can generate again;
    // the rows are moved into the source.
    return std::make_shared<ReportDocument>(Report, std::make_unique<FullSource>(std::move(rows)),
                                            std::move(measure));
}

TWRPar::TWRPar() : Report(ReportFrame("Протокол параметров")) {
    Band header{"ColumnHeaderBand1", BandKind::ColumnHeader, 30};
    header.frameTop = header.frameBottom = 0xFF0000; // blue
    Band values{"DetailBand1", BandKind::Detail, 16};
    AddColumns(header, values, kParColumns, 2, 26, true);
    AddColumns(header, values, std::span(&kParKalibr, 1), 2, 26, true);
    // Item looks the field up by name, so this has to follow the AddColumns call that creates it.
    // Its label QRLabel10 is not touched here.
    values.Item("QRDBText10").enabled = false; // the launcher shows it
    values.items.push_back(Field("Ay", fAy, 818, 1, 40, kValuePt));
    values.items.push_back(Field("Fy", fFy, 860, 1, 40, kValuePt));
    header.items.push_back(Disabled(Label("", "Твд, С°", 0, 2, 40, kHeaderPt)));
    header.items.push_back(Disabled(Label("", "Pнасос, ", 0, 2, 40, kHeaderPt)));
    Report.columnHeader = {std::move(header), Band{"ChildHeadTMS", BandKind::Child, 16}};
    // ParSource::BandHeights zeroes index 1, so the telemetry band has to stay second.
    Report.detail = {std::move(values), ChildTms()};
}

std::shared_ptr<ReportDocument> TWRPar::Generate(ReportRows rows,
                                                 std::shared_ptr<const TextMeasure> measure) const {
    return std::make_shared<ReportDocument>(Report, std::make_unique<ParSource>(std::move(rows)),
                                            std::move(measure));
}

} // namespace info
