/*
 * Builds report rows with fixed contents and checks how the texts of a laid-out page would fall.
 * WidestRow starts from ReportRow and stretches its values, while ReportRowsOf strings such rows
 * into a list. TextFaults needs none of these: it turns each text into the box it would fill and
 * reports texts wider than their own box or lying over another.
 */
#include "tests/main/views/report_fixture.h"

#include <utility>

namespace viewstest {

using namespace info;

WorkRow ReportRow(int second, std::int64_t id, std::string name, std::string par) {
    WorkRow r;
    r.DT = platform::DateTime::fromMsecs(platform::DateTime{2010, 2, 1, 8, 0, 0, 0}.msecs() +
                                         std::int64_t{second} * 1000);
    r.Id = id;
    r.Name = std::move(name);
    r.Par = std::move(par);
    r.Regim = "Ручной";
    const std::pair<const char*, std::int64_t> values[] = {
        {"N", 1500},    {"UinAB", 380}, {"UinBC", 381}, {"UinCA", 382}, {"UvdUV", 760},
        {"UvdVW", 761}, {"UvdWU", 762}, {"IvdA", 25},   {"IvdB", 26},   {"IvdC", 27},
        {"Riz", 500},   {"T1", 40},     {"T2", 41},     {"I", 26},      {"Ax", 30},
        {"Fx", 31},     {"Ay", 37},     {"Fy", -5},     {"Az", 12},     {"Fz", 13},
        {"Kalibr", 1},  {"UN", 2900},   {"I%", 110},    {"U2", 1000},   {"UIp", 30},
        {"UZp", 20},    {"UIn", 10},    {"UZn", 15},    {"Tvd", 77},    {"Pnas", 88}};
    for (const auto& [field, value] : values)
        r.NumAt(WorkField(field)) = value;
    return r;
}

ReportRows ReportRowsOf(int count) {
    ReportRows rows = ProtocolReportRows();
    // Rows are 30 seconds apart and every tenth, from row 0, is an event: row 10 has id 301 at
    // 08:05:00, row 12 has id 401 at 08:06:00.
    for (int i = 0; i < count; ++i)
        rows.Add(i % 10 == 0 ? ReportRow(i * 30, 301, "Пуск", "ручной")
                             : ReportRow(i * 30, 400 + i % 11, "Параметры"));
    return rows;
}

ReportFooter FixedFooter() {
    return {platform::DateTime{2010, 2, 3, 10, 11, 12, 0}, "ООО Нефть"};
}

WorkRow WidestRow(int second, std::int64_t id, std::string name, std::string par) {
    WorkRow r = ReportRow(second, id, std::move(name), std::move(par));
    // Replaces the time worked out from second, so that argument does not affect the result.
    r.DT = platform::DateTime{2010, 12, 31, 23, 59, 59, 0};
    r.Regim = "4.Байты состояния станции";
    // Fields without a value stay empty, so the same cells are filled as in ReportRow.
    for (std::optional<std::int64_t>& value : r.Num)
        if (value)
            value = -65407;
    return r;
}

namespace {

// Where the painter draws a text: as wide as it measures, one line high, centred in its box's
// height and placed by its alignment.
BoxF Drawn(const PageText& t, const TextMeasure& measure) {
    const double w = measure.Width(t.text, t.style), h = measure.LineSpacing(t.style);
    // With a box at x 10, 100 wide, and a text 40 wide, Right gives 70 and Center 40.
    double x = t.box.x;
    if (t.style.align == Align::Right)
        x += t.box.w - w;
    else if (t.style.align == Align::Center)
        x += (t.box.w - w) / 2;
    return {x, t.box.y + (t.box.h - h) / 2, w, h};
}

bool Overlap(const BoxF& a, const BoxF& b) {
    // Boxes must intrude by more than this on both axes, so neighbours that merely touch do not
    // count.
    constexpr double kSlack = 0.5;
    return a.x + a.w > b.x + kSlack && b.x + b.w > a.x + kSlack && a.y + a.h > b.y + kSlack &&
           b.y + b.h > a.y + kSlack;
}

} // namespace

std::vector<std::string> TextFaults(const ReportPage& page, const TextMeasure& measure) {
    std::vector<std::string> faults;
    std::vector<BoxF> drawn;
    for (const PageText& t : page.texts) {
        drawn.push_back(Drawn(t, measure));
        if (drawn.back().w > t.box.w + 0.01)
            faults.push_back("\"" + t.text + "\" is " + std::to_string(drawn.back().w) +
                             " wide in a box of " + std::to_string(t.box.w));
    }
    // Relies on drawn[i] belonging to page.texts[i]; starting j past i names each pair once.
    for (std::size_t i = 0; i < drawn.size(); ++i)
        for (std::size_t j = i + 1; j < drawn.size(); ++j)
            if (Overlap(drawn[i], drawn[j]))
                faults.push_back("\"" + page.texts[i].text + "\" over \"" + page.texts[j].text +
                                 "\"");
    return faults;
}

} // namespace viewstest
