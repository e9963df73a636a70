#pragma once
// The panel's state as named fields: what one panel window keeps (WindowState) and what the
// panel unit keeps for the whole program run, across panel windows (UnitState).
#include "platform/tcolor.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <string>

namespace panel {

// Pages of the panel's page control, in their fixed index order.
enum PageIndex : int {
    kTabSheet0 = 0,    // "Р&0. Основной": mode 0, set points, inner pages
    kSetupSheet = 1,   // "&3. Редактор уставок"
    kTabSheetSave = 2, // "&6. Накопленная инф"
    kRej2Sheet = 3,    // "Р&2. Параметры ПЧ"
    kRej3Sheet = 4,    // "Р&3. Пар ТМС"
    kRej4Sheet = 5,    // "Р&4. Байты СУ"
    kRej56Sheet = 6,   // "Р&5. Инф ВД,  Р6. Версии ПО"
    kPageCount = 7,
};

// Inner pages of page 0's DopControl.
enum DopPageIndex : int {
    kBtnSheet = 0,     // "Дополнительно"
    kRizSheet = 1,     // "Р&1. Тар Rиз": insulation tarring
    kGrafSheet = 2,    // "Графики"
    kDiagramSheet = 3, // "Диаграммы" (TabSheet1)
    kDopPageCount = 4,
};

// The page that shows a display mode; -1 for none.
int PageOfMode(int mode);

inline constexpr std::uint16_t kDefaultBaseVersion = 104;
inline constexpr std::uint16_t kDefaultFullAccessCode = 7354;
inline constexpr std::size_t kStatusCacheSize = 10;

// Parameter numbers as bits.
using ParamSet = std::bitset<256>;

// The graph selections of the pages with charts.
enum GraphPage : int {
    kGraphPage0 = 0, // page 0
    kGraphMode2 = 1, // page 3
    kGraphMode3 = 2, // page 4
};

struct WindowState {
    std::uint8_t DisplayMode = 0;
    std::uint8_t ModeChanged = 0;
    std::uint8_t TmsPresent = 0;
    std::uint8_t DeviceAddress = 0;
    std::uint8_t AnswerState = 0;
    std::uint16_t ControllerVersion = 0; // 0: not yet known
    std::uint16_t BaseVersion = kDefaultBaseVersion;
    std::uint8_t PadWellPending = 0;
    std::int16_t MotorTypeCode = 0;
};

struct UnitState {
    // Program start: `startFolder` is the current folder at that moment.
    explicit UnitState(const std::filesystem::path& startFolder = {});

    std::uint8_t PanelAccessLevel = 0; // 0, 2, 3 or 4
    std::uint16_t FullAccessCode = kDefaultFullAccessCode;
    std::uint16_t DeviceCode1 = 0;
    std::uint16_t DeviceCode2 = 0;
    std::uint32_t EnteredCode = 0;
    std::uint8_t ModeRequestPending = 0;
    std::uint8_t TestIdle = 1;
    std::uint8_t TarringReady = 0;
    // Par0 with Ustavky, Par2, Par3, Par5, Par6.
    std::array<std::uint8_t, 5> GridPrepared{};
    std::array<ParamSet, 3> PageGraphSet{};
    ParamSet EditedGraphSet;
    ParamSet AppliedGraphSet;
    ParamSet PieParams;
    std::uint8_t PieBudget = 0;
    std::uint8_t PieBudgetReset = 3;
    std::array<platform::TColor, 4> PieColours{};
    std::string IconUp;   // "\Ico\Hand.BMP" in the start folder
    std::string IconDown; // "\Ico\A_noerr.BMP" in the start folder

    // An entered code is accepted when it lies in 1..9999 and equals the full-access code or
    // one of the device codes, as they stand at the moment of the check.
    bool IsValidCode(std::uint32_t code) const;
};

// Indexes of GridPrepared.
enum PreparedGrid : int {
    kPreparedPar0 = 0,
    kPreparedPar2 = 1,
    kPreparedPar3 = 2,
    kPreparedPar5 = 3,
    kPreparedPar6 = 4,
};

} // namespace panel
