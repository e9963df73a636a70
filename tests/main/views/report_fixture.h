#pragma once
// Rows for the report suites: event rows, value rows and set-point rows of the full protocol
// and parameter rows, with fixed times and values.
#include "main/store/O_dm.h"
#include "main/views/ProtocolReports.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace viewstest {

// A work row at 01.02.2010 08:00 + `second` seconds with the Id, event text and parameters;
// its values N 1500, mains 380/381/382, motor 760/761/762, currents 25/26/27, Riz 500, T1 40,
// T2 41, Regim "Ручной", I 26, telemetry Ax 30, Fx 31, Ay 37, Fy -5, Az 12, Fz 13, Kalibr 1,
// set points UN 2900, I% 110, U2 1000, UIp 30, UZp 20, UIn 10, UZn 15.
info::WorkRow ReportRow(int second, std::int64_t id, std::string name = "", std::string par = "");

// `count` rows one every 30 s: each tenth a start event (301) with a value line, the others
// parameter rows (400 + the row's number modulo 11).
info::ReportRows ReportRowsOf(int count);

// The footer of the fixtures: printed 03.02.2010 10:11:12 for "ООО Нефть".
info::ReportFooter FixedFooter();

// A row of the widest values the fields can hold: every number -65407 (a two-byte reading of
// scaling code 10; tenths "-6540,7"), the date 31.12.2010 23:59:59, the longest regime text.
info::WorkRow WidestRow(int second, std::int64_t id, std::string name = "", std::string par = "");

// What a reader of the page would find wrong, one line per fault: a text wider than its box,
// and two texts drawn over each other (each as wide as it measures and one line high, placed in
// its box as the painter places it).
std::vector<std::string> TextFaults(const info::ReportPage& page, const info::TextMeasure& measure);

} // namespace viewstest
