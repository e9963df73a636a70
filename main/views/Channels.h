#pragma once
// The fixed channel table of the per-well window's charts: which parameter each of the 13
// station channels shows, on which chart, from which column of the work table Par, in which
// colour; and the six telemetry series.
#include <array>
#include <cstdint>
#include <string_view>

namespace info {

class TCfg;
class TPar;

// TColor values (0x00BBGGRR).
namespace tcolor {
inline constexpr std::uint32_t clBlack = 0x000000;
inline constexpr std::uint32_t clWhite = 0xFFFFFF;
inline constexpr std::uint32_t clRed = 0x0000FF;
inline constexpr std::uint32_t clGreen = 0x008000;
inline constexpr std::uint32_t clBlue = 0xFF0000;
inline constexpr std::uint32_t clNavy = 0x800000;
inline constexpr std::uint32_t clPurple = 0x800080;
inline constexpr std::uint32_t clFuchsia = 0xFF00FF;
inline constexpr std::uint32_t clSilver = 0xC0C0C0;
} // namespace tcolor

// The eight charts of the page, as the form names them.
enum class Chart { DBChart1, DBChart2, DBChart3, DBChart4, DBChart5, DBChart6, DBChart7, DBChart8 };
inline constexpr int kChartCount = 8;
inline constexpr std::array<std::string_view, kChartCount> kChartNames = {
    "DBChart1", "DBChart2", "DBChart3", "DBChart4", "DBChart5", "DBChart6", "DBChart7", "DBChart8"};
// Top to bottom on the page.
inline constexpr std::array<Chart, kChartCount> kChartStack = {
    Chart::DBChart3, Chart::DBChart4, Chart::DBChart7, Chart::DBChart5,
    Chart::DBChart6, Chart::DBChart2, Chart::DBChart1, Chart::DBChart8};
// Left-axis titles; DBChart1 also has the right axis "T радиатора".
inline constexpr std::array<std::string_view, kChartCount> kChartTitles = {
    "Uсети, В",   "Uвд, В",       "Nвд, об/мин", "Iвд, Iпч, A",
    "T., гр. С ", "Вибр. g x 10", "P, атм.",     ""};
inline constexpr std::string_view kChart1RightTitle = "T радиатора";

struct ChannelDef {
    int param;               // parameter number of the station description
    std::string_view series; // component name
    std::string_view title;  // series title ("" where the form gives none)
    Chart chart;
    bool rightAxis;       // drawn against the chart's right axis
    int parField;         // position in Par (6 "N" ... 18 "T2")
    int colourField;      // position of Cl1..Cl8 in Par, -1 for none
    std::uint32_t colour; // series colour
};

inline constexpr int kChannelCount = 13;
inline constexpr std::array<ChannelDef, kChannelCount> kChannels = {{
    {1, "Series15", "Nвд", Chart::DBChart3, false, 6, 39, tcolor::clGreen},
    {164, "Series7", "", Chart::DBChart4, false, 7, 40, 33023},
    {9, "LineSeries4", "Ia", Chart::DBChart4, false, 8, 41, tcolor::clRed},
    {10, "LineSeries5", "Ib", Chart::DBChart4, false, 9, 42, tcolor::clBlue},
    {11, "LineSeries6", "Ic", Chart::DBChart4, false, 10, 43, 4227072},
    {5, "Series9", "Uuv", Chart::DBChart2, false, 11, 44, 33023},
    {6, "Series10", "Uvw", Chart::DBChart2, false, 12, 45, tcolor::clPurple},
    {7, "Series11", "Uwu", Chart::DBChart2, false, 13, 46, 12541952},
    {2, "Series16", "Uab сети", Chart::DBChart1, false, 14, -1, tcolor::clRed},
    {3, "Series17", "Ubс сети", Chart::DBChart1, false, 15, -1, tcolor::clBlue},
    {4, "Series18", "Uсa сети", Chart::DBChart1, false, 16, -1, 4194368},
    {12, "Series19", "Т1", Chart::DBChart1, true, 17, -1, 4194432},
    {13, "Series20", "Т2", Chart::DBChart1, true, 18, -1, 8388863},
}};
// Shown in the legend (in white) with no series: the insulation resistance.
inline constexpr int kLegendOnlyParam = 15;
// Channel 9 (Series17): its points decide whether the parameter reports can run.
inline constexpr int kReportChannel = 9;

struct TmsDef {
    std::string_view series;
    Chart chart;
    int parField; // Par position of Az, Fz, Ax, Fx, Ay, Fy
    std::string_view box, caption, hint;
    std::uint32_t colour;
};

inline constexpr int kTmsCount = 6;
inline constexpr std::array<TmsDef, kTmsCount> kTms = {{
    {"LineSeries7", Chart::DBChart7, 36, "CheckBoxDavlOc", "Poc", "Давление окружающей среды",
     tcolor::clBlue},
    {"LineSeries8", Chart::DBChart7, 37, "CheckBoxDavlDv", "Рвд", "Давление масла внутри двигателя",
     tcolor::clPurple},
    {"LineSeries2", Chart::DBChart5, 32, "CheckBoxTempGidk", "toc", "Температура окружающей среды",
     tcolor::clRed},
    {"Series14", Chart::DBChart5, 33, "CheckBoxTempDvig", "tвд", "Температура двигателя",
     tcolor::clFuchsia},
    {"LineSeries1", Chart::DBChart6, 34, "CheckBoxVibrX", "Gx", "Вибрации по оси X",
     tcolor::clNavy},
    {"LineSeries3", Chart::DBChart6, 35, "CheckBoxVibrY", "Gy", "Вибрации по оси Y",
     tcolor::clBlue},
}};

// The parameter of that number in the description, resolved at each use (a rebuilt description
// invalidates what an earlier lookup gave); null when there is no description or no such
// parameter, which makes the channel a disabled one.
const TPar* ChannelParam(const TCfg* cfg, int number);

} // namespace info
