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
    for (int i = 0; i < count; ++i)
        rows.Add(i % 10 == 0 ? ReportRow(i * 30, 301, "Пуск", "ручной")
                             : ReportRow(i * 30, 400 + i % 11, "Параметры"));
    return rows;
}

ReportFooter FixedFooter() {
    return {platform::DateTime{2010, 2, 3, 10, 11, 12, 0}, "ООО Нефть"};
}

} // namespace viewstest
