// The report engine without a display: the per-row rules, the period and page texts, the
// stacking of the printed charts, pagination and the plain-text export.
#include "main/views/ChartReport.h"
#include "main/views/ProtocolReports.h"
#include "main/views/WellLoad.h"
#include "platform/codec.h"
#include "tests/main/views/report_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace info;
using namespace viewstest;

namespace {

// A caller that also checks pages with TextFaults keeps the returned pointer, so that layout and
// check work from the same measure.
std::shared_ptr<const TextMeasure> Nominal() {
    return std::make_shared<NominalTextMeasure>();
}

// ---- row rules

struct FullCase {
    std::int64_t id;
    const char* name;
    const char* par;
    // detailEv is 20 where the event line prints and 0 where it is dropped; the four flags that
    // follow switch the other parts of the row.
    FullRowPrint expected;
};

// The ids sit on the edges of the ranges: 300 and 312 still get childEv and regimRizI, 299 and 313
// get neither, and 402, 405 and 410 get childEv alone. The event line goes when Par is blank for
// 311 and 312, or for a name that begins with "Стоп: неисправность". Blanks around a text do not
// count: "  " is an empty Par.
TEST(ReportRules, FullProtocolBandsAndFieldsByRow) {
    // detailEv, childEv, childUst, tms, regimRizI
    const FullCase cases[] = {
        {299, "Событие", "", {20, false, false, false, false}},
        {300, "Пуск", "", {20, true, false, false, true}},
        {301, "Пуск", "ручной", {20, true, false, true, true}},
        {311, "Стоп", "", {0, true, true, false, true}},
        {311, "Стоп", "по кнопке", {20, true, true, false, true}},
        {312, "Стоп", "", {0, true, true, true, true}},
        {312, "Стоп", " ТМС ", {20, true, true, true, true}},
        {402, "Параметры", "", {20, true, false, false, false}},
        {405, "Параметры", "", {20, true, false, false, false}},
        {410, "Параметры", "", {20, true, false, false, false}},
        {411, "Параметры", "", {20, false, false, false, false}},
        {313, "Параметры", "", {20, false, false, false, false}},
        {299, "Стоп: неисправность", "", {0, false, false, false, false}},
        {299, " Стоп: неисправность (работа с ТМС) ", "  ", {0, false, false, false, false}},
        {299, "Стоп: неисправность", "перегруз", {20, false, false, false, false}},
    };
    // EXPECT lets the remaining rows run after a mismatch. The message holds id and name but not
    // Par, so the two 311 rows fail under the same label.
    for (const FullCase& c : cases)
        EXPECT_EQ(FullRowRules(c.id, c.name, c.par), c.expected) << c.id << " " << c.name;
    // Both parts are trimmed and then joined by one blank.
    EXPECT_EQ(FullEventText(" Стоп ", " по кнопке "), "Стоп по кнопке");
}

// The second flag already holds at 300, the first from 301 on; both are gone again at 313. A
// change of either bound has to move the matching id here.
TEST(ReportRules, ParameterProtocolRowsAndTenths) {
    EXPECT_EQ(ParRowRules(299), (ParRowPrint{false, false}));
    EXPECT_EQ(ParRowRules(300), (ParRowPrint{false, true}));
    EXPECT_EQ(ParRowRules(301), (ParRowPrint{true, true}));
    EXPECT_EQ(ParRowRules(312), (ParRowPrint{true, true}));
    EXPECT_EQ(ParRowRules(313), (ParRowPrint{false, false}));
    // The value counts tenths, with a decimal comma: 37 gives 3,7. Zero prints without a decimal,
    // and no value gives an empty text rather than a zero. For -5 the whole part is -5 / 10 = 0 in
    // integer division, which has no sign, so the minus has to be written separately.
    EXPECT_EQ(TenthsText(37), "3,7");
    EXPECT_EQ(TenthsText(0), "0");
    EXPECT_EQ(TenthsText(-5), "-0,5");
    EXPECT_EQ(TenthsText(123), "12,3");
    EXPECT_EQ(TenthsText(std::nullopt), "");
}

TEST(ReportTexts, PeriodAndPageLabels) {
    // The fields run from year to millisecond. This text uses a two-digit year and padded hours,
    // drops the 250 ms, puts two blanks between date and time and ends with a blank, all of which
    // the comparison covers.
    const std::string period =
        ProtocolPeriodText({2010, 2, 1, 8, 5, 7, 250}, {2011, 12, 31, 23, 59, 0, 0});
    EXPECT_EQ(period, "c 01.02.10  08:05:07  по 31.12.11  23:59:00 ");
    EXPECT_EQ(period[0], 'c'); // the Latin letter
    // The caption ends before the colon that introduces the period, and the padding blanks in
    // front of it stay. The colons within 8:00:00 show that the cut is not made at the last one. A
    // text without a period part comes back whole.
    EXPECT_EQ(
        PageCaption("Куст 12. Скважина 3. КСУ №5 версия 1.05            : от 01.02.2010 8:00:00"),
        "Куст 12. Скважина 3. КСУ №5 версия 1.05            ");
    EXPECT_EQ(PageCaption("Куст 12. Скважина 3. "), "Куст 12. Скважина 3. ");
    // Unlike the protocol period, the chart period has a four-digit year, an hour without a
    // leading zero and no trailing blank.
    const TimeRange time{ChartKey({2010, 2, 1, 8, 0, 0, 0}), ChartKey({2010, 2, 1, 9, 30, 15, 0})};
    EXPECT_EQ(ChartPeriodText(time), "c 01.02.2010 8:00:00 по 01.02.2010 9:30:15");
}

// ---- the printed charts

std::array<bool, kChannelCount> Channels(std::initializer_list<int> on) {
    // The empty braces set all flags to false, so a channel that is not listed is off.
    std::array<bool, kChannelCount> a{};
    for (int m : on)
        a[static_cast<std::size_t>(m)] = true;
    return a;
}

std::array<bool, kTmsCount> Tms(std::initializer_list<int> on) {
    // Indexes must lie between 0 and kTmsCount - 1, as operator[] does not check them.
    std::array<bool, kTmsCount> a{};
    for (int k : on)
        a[static_cast<std::size_t>(k)] = true;
    return a;
}

double Top(const PrintChartLayout& l, Chart c) {
    // A chart without a place yields -1, which differs from the tops expected here, so a missing
    // band fails as a plain number instead of throwing from an empty optional.
    return l.top[static_cast<std::size_t>(c)].value_or(-1);
}
double Height(const PrintChartLayout& l, Chart c) {
    return l.height[static_cast<std::size_t>(c)].value_or(-1);
}

TEST(LayoutPrintCharts, StacksLikeTheScreenWithItsOwnOffsetAndMargins) {
    // Only the speed: one band 560 high at 0 (QRChart1 disabled).
    PrintChartLayout l = LayoutPrintCharts(Channels({0}), Tms({}), true);
    EXPECT_TRUE(l.enabled[static_cast<std::size_t>(Chart::DBChart3)]);
    EXPECT_FALSE(l.enabled[static_cast<std::size_t>(Chart::DBChart1)]);
    EXPECT_EQ(Top(l, Chart::DBChart3), 0);
    EXPECT_EQ(Height(l, Chart::DBChart3), 560);
    // Where the screen puts them three lower, the print puts them three lower when QRChart1 is
    // on: speed, voltages, mains -> 186 each at 3, 189, 375.
    l = LayoutPrintCharts(Channels({0, 5, 8}), Tms({}), true);
    // With three bands 560 / 3 is cut to 186, and the offset is added once, not per band: 3, 3 +
    // 186 = 189, 3 + 2 * 186 = 375.
    EXPECT_EQ(Top(l, Chart::DBChart3), 3);
    EXPECT_EQ(Top(l, Chart::DBChart2), 189);
    EXPECT_EQ(Top(l, Chart::DBChart1), 375);
    EXPECT_EQ(Height(l, Chart::DBChart1), 186);
    // The same selection laid out for the screen begins at 0, which shows that the offset of 3
    // belongs to the print alone.
    const ChartLayout screen = LayoutCharts(Channels({0, 5, 8}), Tms({}), true);
    EXPECT_EQ(screen.chart[static_cast<std::size_t>(Chart::DBChart3)].top, 0);
    // Seven bands: 80 each.
    l = LayoutPrintCharts(Channels({0, 1, 5, 8}), Tms({0, 2, 4}), true);
    // Four channels and three telemetry values open seven charts, and 560 / 7 = 80. DBChart1 stays
    // at the bottom, below the other six.
    EXPECT_EQ(Height(l, Chart::DBChart7), 80);
    EXPECT_EQ(Top(l, Chart::DBChart1), 6 * 80 + 3);
    EXPECT_TRUE(l.enabled[static_cast<std::size_t>(Chart::DBChart8)]);
    // Nothing drawn: nothing stacked, the margins untouched.
    l = LayoutPrintCharts(Channels({}), Tms({}), false);
    // The third argument is false here as well as both selections being empty.
    EXPECT_FALSE(l.stacked);
    // The optional itself is tested, since Top() would hide the empty value behind -1.
    EXPECT_FALSE(l.top[static_cast<std::size_t>(Chart::DBChart3)]);
}

TEST(LayoutPrintCharts, MarginsOfTheMainChart) {
    struct Case {
        // The list refers to an array that lives as long as the braced `cases` it was written in.
        // Keep these elements initialised in place; a Case copied out of this block would refer to
        // an array that is gone.
        std::initializer_list<int> channels;
        int left, right;
        bool rightGrid;
    } cases[] = {
        {{8, 11}, 0, 1, false}, // mains and radiator temperatures
        {{12}, 5, 1, true},     // temperatures only
        {{9}, 0, 5, false},     // mains only
        {{0}, 0, 0, true},      // none of the five
    };
    // In these rows the right grid is off as soon as a mains channel (8 or 9) is on, and the left
    // margin is 5 just for temperatures without mains.
    for (const Case& c : cases) {
        const PrintChartLayout l = LayoutPrintCharts(Channels(c.channels), Tms({}), true);
        EXPECT_EQ(l.chart1LeftMargin, c.left);
        EXPECT_EQ(l.chart1RightMargin, c.right);
        EXPECT_EQ(l.chart1RightGrid, c.rightGrid);
    }
}

TEST(ChartReportCopy, PrintAdjustmentsAndThePointsThatAllowIt) {
    ChartPage page;
    ChartData data;
    // The three points lie inside the period 90 to 170 passed to SetData, while the screen below
    // is zoomed to 110 to 150. The two ranges differ on purpose: the report has to take the zoom.
    data.x = {100, 130, 160};
    data.enabled.fill(true);
    // Each column needs as many values as x has times, since a point is a pair of the two.
    for (auto& column : data.channel)
        column = {1, 2, 3};
    for (auto& column : data.tms)
        column = {4, 5, 6};
    page.SetData(data, {90, 170});
    page.Active.fill(true);
    ScreenCharts screen;
    screen.time = {110, 150};
    // One chart gets a left scale of its own, so that the check further down can tell a copied
    // scale from a computed one.
    screen.left[static_cast<std::size_t>(Chart::DBChart2)] = {-50, 600};
    // The screen starts with the colours of the channel table; a different colour in the report
    // therefore comes from DataGraf.
    for (int m = 0; m < kChannelCount; ++m)
        screen.colour[static_cast<std::size_t>(m)] = kChannels[static_cast<std::size_t>(m)].colour;
    const ChartReport r = DataGraf(page, screen);
    EXPECT_EQ(r.time, (TimeRange{110, 150}));
    // Looks a series up by its channel number, not by its position in the chart.
    auto colourOf = [&](Chart c, int channel) {
        for (const PrintSeries& s : r.charts[static_cast<std::size_t>(c)].series)
            if (s.channel == channel)
                return s.colour;
        // This colour is expected nowhere, so a series missing from the chart fails the
        // comparison.
        return TColor{0x123456};
    };
    EXPECT_EQ(colourOf(Chart::DBChart1, 9), tcolor::clBlack);
    // 8421504 is 0x808080, a middle grey. It sets the second group of curves apart from the black
    // ones.
    EXPECT_EQ(colourOf(Chart::DBChart1, 12), TColor{8421504});
    EXPECT_EQ(colourOf(Chart::DBChart3, 0), tcolor::clBlack);
    EXPECT_EQ(colourOf(Chart::DBChart4, 1), TColor{8421504});
    EXPECT_EQ(colourOf(Chart::DBChart2, 6), tcolor::clPurple); // unchanged
    // The zoomed scale reaches the print unchanged.
    EXPECT_EQ(r.charts[static_cast<std::size_t>(Chart::DBChart2)].left, (AxisRange{-50, 600}));
    for (const PrintChart& c : r.charts)
        EXPECT_FALSE(c.leftGrid);
    // Checked at two charts: the time labels are off on the main chart and on for DBChart8.
    EXPECT_FALSE(r.charts[static_cast<std::size_t>(Chart::DBChart1)].timeLabels);
    EXPECT_TRUE(r.charts[static_cast<std::size_t>(Chart::DBChart8)].timeLabels);
    // Of the three times only 130 lies within 110 to 150, and the report still counts as having
    // points.
    EXPECT_TRUE(HasReportPoints(r));

    // The times and the other channels keep their data, so the false below comes from
    // kReportChannel alone: points of other channels do not make up for it.
    data.enabled[kReportChannel] = false; // the description lacks Uвс
    page.SetData(data, {90, 170});
    EXPECT_FALSE(HasReportPoints(DataGraf(page, screen)));
    page.SetData(ChartData{}, {90, 170});
    EXPECT_FALSE(HasReportPoints(DataGraf(page, screen)));
}

// ---- pagination and pages

long Count(const ReportPage& page, const std::string& text) {
    // The whole text must be equal. A page that holds "Стоп по кнопке" does not count for "Стоп".
    return std::count_if(page.texts.begin(), page.texts.end(),
                         [&](const PageText& t) { return t.text == text; });
}

bool Has(const ReportPage& page, const std::string& text) {
    // The pointer from Find is dropped at once, so this may be called on a page that exists only
    // for the call.
    return page.Find(text) != nullptr;
}

TEST(ReportPages, FullProtocolLandscapeAndBrief) {
    // Texts, footer and column positions are set on the form first; Generate then builds a
    // document from form, rows and measure, and its layout hands out the pages.
    TWRFull form;
    form.LPeriod().text = "c period";
    form.LPage().text = "Куст 12. Скважина 3. ";
    SetFooter(form.Report, FixedFooter());
    ReportRows rows = ProtocolReportRows();
    rows.Add(ReportRow(0, 312, "Стоп", ""));          // value and set-point lines only
    rows.Add(ReportRow(30, 405, "Параметры", ""));    // value line without Regim, Riz, I
    rows.Add(ReportRow(60, 299, "Событие", "текст")); // event line only
    auto document = form.Generate(rows, Nominal());
    ReportPage page = document->Layout().Page(1);
    EXPECT_TRUE(Has(page, "Протокол работы"));
    EXPECT_TRUE(Has(page, "c period"));
    EXPECT_TRUE(Has(page, "Дата      Время"));
    EXPECT_TRUE(Has(page, "Iw  A"));
    EXPECT_TRUE(Has(page, "tос С°")); // QRLabel25 at 734 on a landscape page
    EXPECT_TRUE(Has(page, "3,7"));
    EXPECT_TRUE(Has(page, "-0,5"));
    EXPECT_TRUE(Has(page, "Уставки:"));
    EXPECT_TRUE(Has(page, "Событие текст"));
    EXPECT_FALSE(Has(page, "Стоп "));    // the vanished event line of 312 without Par
    EXPECT_FALSE(Has(page, "77"));       // Tvd never
    // The counts follow from FullRowRules. The regime needs regimRizI, which 312 has and 405
    // lacks; the set points need childUst, again 312 alone; the value line needs childEv, which
    // 312 and 405 share. Row 299 has none of them and adds nothing.
    EXPECT_EQ(Count(page, "Ручной"), 1); // 312 only
    EXPECT_EQ(Count(page, "2900"), 1);   // set points
    EXPECT_EQ(Count(page, "1500"), 2);   // 312 and 405
    EXPECT_TRUE(Has(page, "ООО Нефть"));
    EXPECT_TRUE(Has(page, "03.02.2010 10:11:12"));
    EXPECT_TRUE(Has(page, "стр."));

    form.SetLandscape(false); // the brief report: its first telemetry column moves off the page
    // The label and its value field move together. Leaving either at its old place would keep the
    // title or the "3,7" on the page.
    form.QRLabel25().x = form.QRDBText23().x = 800;
    // The same form and rows are used again, so the differences below come from the orientation
    // and the moved column.
    page = form.Generate(rows, Nominal())->Layout().Page(1);
    EXPECT_FALSE(page.geometry.landscape);
    EXPECT_FALSE(Has(page, "tос С°"));
    EXPECT_FALSE(Has(page, "Калибр"));
    EXPECT_FALSE(Has(page, "3,7"));
    // The next column stays: a text beyond the edge is left out by itself, without taking its band
    // along.
    EXPECT_TRUE(Has(page, "t2 С°"));
    EXPECT_TRUE(Has(page, "ООО Нефть"));
    // No text may pass the right margin; half a unit is allowed for rounding.
    for (const PageText& t : page.texts)
        EXPECT_LE(t.box.x + t.box.w, page.geometry.width - page.geometry.margin + 0.5) << t.text;
}

TEST(ReportPages, PagesSplitBetweenBandsAndEveryRowPrintsOnce) {
    TWRPar form;
    SetFooter(form.Report, FixedFooter());
    auto document = form.Generate(ReportRowsOf(100), Nominal());
    ReportLayout& layout = document->Layout();
    // Counting is a step of its own. Until CountPages runs, PageCount gives 0, yet page 1 can
    // already be laid out, as the next check shows.
    EXPECT_FALSE(layout.Counted());
    EXPECT_EQ(layout.PageCount(), 0);
    EXPECT_TRUE(Has(layout.Page(1), "Протокол параметров"));
    const int pages = layout.CountPages();
    // ASSERT, because the loop and its total make no sense with another page count.
    ASSERT_EQ(pages, 3);
    int dates = 0;
    for (int n = 1; n <= pages; ++n) {
        const ReportPage page = layout.Page(n);
        EXPECT_TRUE(Has(page, std::to_string(n))) << n; // footer page number
        EXPECT_TRUE(Has(page, "Режим")) << n;           // column header on every page
        for (const PageText& t : page.texts) {
            // Date and time print as one text, so the beginning identifies a row's date field
            // whatever its time is.
            if (t.text.starts_with("01.02.2010"))
                ++dates;
            // A band that does not fit has to go to the next page as a whole; nothing may reach
            // into the bottom margin.
            EXPECT_LE(t.box.y + t.box.h, page.geometry.height - page.geometry.margin) << n;
        }
    }
    // One date for each of the 100 rows over all pages: a row lost at a page break gives fewer, a
    // repeated one more.
    EXPECT_EQ(dates, 100);
    // A page number past the end gives an empty page, not an error.
    EXPECT_TRUE(layout.Page(4).texts.empty());
}

TEST(ReportPages, EmptyReportIsOnePageOfHeaders) {
    TWRPar form;
    // ProtocolReportRows alone holds no records, yet the report still has a page with its column
    // titles.
    auto document = form.Generate(ProtocolReportRows(), Nominal());
    EXPECT_EQ(document->Layout().CountPages(), 1);
    EXPECT_TRUE(Has(document->Layout().Page(1), "Калибр"));
}

// ---- texts wider than their place

TEST(ReportLines, BrokenAtBlanksAndInsideOnlyAWordWiderThanTheLine) {
    const NominalTextMeasure measure;
    TextStyle style;
    style.size = 12; // 8 units a character: ten to a line of 80
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Width goes by characters, not UTF-8 bytes: "Перегрузка" has ten letters, 80 units, and just
    // fits. The blank at a break is dropped, while the double blank inside "раз  два" stays. The
    // twenty-letter word is cut into ten and ten, which leaves no room for "ы". Twelve blanks stay
    // one line although they measure 96, and an empty text gives one empty line, not none.
    const Case cases[] = {
        {"по кнопке", {"по кнопке"}},
        {"Перегрузка двигателя", {"Перегрузка", "двигателя"}},
        {"раз  два три четыре пять", {"раз  два", "три четыре", "пять"}},
        {"абвгдежзиклмнопрстуф ы", {"абвгдежзик", "лмнопрстуф", "ы"}},
        {std::string(12, ' '), {std::string(12, ' ')}},
        {"", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BreakLines(c.text, 80, style, measure), c.lines) << c.text;
}

// Texts of an event line and of a regime wider than their places: broken into lines that their
// bands grow to hold, every word kept, nothing drawn over anything else, and the grown bands
// counted in the pages.
TEST(ReportPages, AWrappedTextGrowsItsBandAndLosesNothing) {
    // Kept in a variable because Generate and TextFaults must measure alike; with different widths
    // the check would report faults the layout never made.
    const auto measure = Nominal();
    std::string par;
    // The number makes each word unique, so a lost, doubled or swapped word shows in the joined
    // text.
    for (int i = 1; i <= 30; ++i)
        par += "E" + std::to_string(i) + "Перегрев ";
    // Builds `count` pairs of records 30 seconds apart, so rowsOf(60, ...) gives 120 rows within
    // one hour and with one date.
    const auto rowsOf = [&](int count, const std::string& eventText) {
        ReportRows rows = ProtocolReportRows();
        for (int i = 0; i < count; ++i) {
            WorkRow row = ReportRow(i * 60, 301, "Пуск", "ручной");
            // The long regime goes on a 301 record, since that id prints the regime and 299 does
            // not.
            row.Regim = "6.Версии ПО процессоров станции";
            rows.Add(row);
            rows.Add(ReportRow(i * 60 + 30, 299, "Авария", eventText));
        }
        return rows;
    };
    TWRFull form;
    form.SetLandscape(false);
    SetFooter(form.Report, FixedFooter());
    auto document = form.Generate(rowsOf(1, par), measure);
    const ReportPage page = document->Layout().Page(1);
    // Comparing with an empty list, rather than testing for emptiness, lets a failure print the
    // faults found.
    EXPECT_EQ(TextFaults(page, *measure), std::vector<std::string>{});
    const PageText* regime = page.Find("6.Версии ПО процессоров");
    const PageText* rest = page.Find("станции");
    // ASSERT, as both pointers are dereferenced next. They point into `page`, which has to outlive
    // them.
    ASSERT_TRUE(regime && rest);
    EXPECT_GT(rest->box.y, regime->box.y);
    // The event line's lines, one under the other, make its whole text.
    std::string joined;
    std::vector<double> tops;
    // Event texts begin 112 units from the margin. The second condition skips the event text of
    // the first record, which stands above the wrapped regime.
    for (const PageText& t : page.texts)
        if (t.box.x == page.geometry.margin + 112 && t.box.y > rest->box.y) {
            // Breaking drops the blank between two lines, so one is put back here.
            joined += (joined.empty() ? "" : " ") + t.text;
            tops.push_back(t.box.y);
        }
    EXPECT_EQ(joined, FullEventText("Авария", par));
    EXPECT_GT(tops.size(), 2u);
    // With less_equal two equal neighbours already count as unsorted, so the tops must strictly
    // increase; two lines at the same height fail.
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end(), std::less_equal<>()));

    // Both reports have the same 120 rows and differ in the event text alone, so the extra pages
    // come from the grown bands.
    const int shortPages = form.Generate(rowsOf(60, "текст"), measure)->Layout().CountPages();
    auto longReport = form.Generate(rowsOf(60, par), measure);
    const int longPages = longReport->Layout().CountPages();
    EXPECT_GT(longPages, shortPages);
    int dates = 0;
    for (int n = 1; n <= longPages; ++n) {
        const ReportPage p = longReport->Layout().Page(n);
        EXPECT_EQ(TextFaults(p, *measure), std::vector<std::string>{}) << n;
        dates += static_cast<int>(std::count_if(p.texts.begin(), p.texts.end(), [](const auto& t) {
            return t.text.starts_with("01.02.2010");
        }));
    }
    // 60 pairs make 120 rows, each with one date. A record whose band was split or repeated at a
    // page end would change the total.
    EXPECT_EQ(dates, 120);
}

// ---- plain text

std::string TextOf(ReportDocument& document) {
    // The export hands over its output in pieces; they are gathered here as they come, giving the
    // bytes that a saved file must hold.
    std::string out;
    ReportTextPages(document.Layout(), [&](std::string_view bytes) {
        out += bytes;
        return true;
    });
    return out;
}

TEST(ReportText, FullProtocolMatchesItsGoldenFile) {
    TWRFull form;
    // The period matches the rows below, which lie 0 to 90 seconds after 8:00:00.
    form.LPeriod().text = ProtocolPeriodText({2010, 2, 1, 8, 0, 0, 0}, {2010, 2, 1, 8, 1, 30, 0});
    form.LPage().text = "Куст 12. Скважина 3. КСУ №1 версия 1.05";
    SetFooter(form.Report, FixedFooter());
    ReportRows rows = ProtocolReportRows();
    // The four ids take different paths through the row rules: 301 with telemetry, 311 with set
    // points, 405 without the regime, 299 with its event line alone.
    rows.Add(ReportRow(0, 301, "Пуск", "ручной"));
    rows.Add(ReportRow(30, 311, "Стоп", "по кнопке"));
    rows.Add(ReportRow(60, 405, "Параметры", ""));
    rows.Add(ReportRow(90, 299, "Событие", "текст"));
    auto document = form.Generate(rows, Nominal());
    const std::string text = TextOf(*document);
    const auto golden = std::filesystem::path(REPORT_GOLDEN_DIR) / "full.txt";
    // If the variable is set, even to an empty text, the golden file is rewritten first and the
    // comparison below then checks the output against itself. Look at the changed file before
    // keeping it.
    if (std::getenv("UPDATE_GOLDEN"))
        testsupport::WriteText(golden, text);
    EXPECT_EQ(text, testsupport::ReadText(golden));
    // Windows-1251 with CR LF only.
    EXPECT_NE(text.find(platform::utf8ToCp1251("Протокол работы")), std::string::npos);
    // Looks for a line feed without a carriage return before it; i > 0 keeps the look back inside
    // the text.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r');
        }
    }
}

TEST(ReportText, SavedWholeOrNotAtAll) {
    testsupport::TempDir dir;
    TWRPar form;
    auto document = form.Generate(ReportRowsOf(100), Nominal());
    const auto file = dir.path() / "отчёт.txt";
    // An empty result means success; otherwise the result is the message for the user.
    EXPECT_EQ(SaveReportText(*document, file), "");
    EXPECT_EQ(testsupport::ReadText(file), TextOf(*document));

    // A failing write leaves the earlier file as it was and says why.
    testsupport::WriteText(file, "old");
    {
        // A hundred rows need more than 1000 bytes, so the write breaks off part way. The limit is
        // tied to this block, so that the steps after it work without it.
        testsupport::FileSizeLimit limit(1000);
        const std::string error = SaveReportText(*document, file);
        EXPECT_NE(error.find("Не удалось сохранить отчёт в файл"), std::string::npos) << error;
        EXPECT_NE(error.find("на диске нет места"), std::string::npos) << error;
    }
    EXPECT_EQ(testsupport::ReadText(file), "old");
    // The report is the single entry left: a failed save must not leave a partial or temporary
    // file beside it.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "отчёт.txt");
    // A missing folder is reported as an error too.
    EXPECT_NE(SaveReportText(*document, dir.path() / "нет" / "x.txt"), "");
}

} // namespace
