// The set-point and parameter answers, decoded into the panel's grids, its last values and
// the controls that show particular set points and parameters.
#include "panel/Mekushka.h"
#include "panel/SetupEditor.h"

#include <algorithm>

namespace panel {

namespace {

constexpr std::int16_t kMotorType = 1;     // mode 5
constexpr std::int16_t kVersionNumber = 2; // mode 6

constexpr std::uint16_t kNewLimit = 9999;
constexpr std::uint16_t kOldLimit = 255;

std::string Cell(const std::optional<std::string>& text) {
    return text ? PadLeft(*text) : std::string();
}

bool IsAcxCurrent(int n) {
    return n == 9 || n == 11 || n == 13;
}

bool IsAcxTime(int n) {
    return n == 10 || n == 12 || n == 14;
}

} // namespace

// Controllers from the base version on keep pad and well numbers in 16 bits; older ones use
// the two set points as one-byte reserves.
void PanelCore::ApplyPadWellLabels() {
    if (!window.PadWellPending)
        return;
    const bool newer = window.ControllerVersion >= window.BaseVersion;
    for (std::size_t i = 0; i < setup_.size(); ++i) {
        SetupRecord& r = setup_[i];
        if (r.NumbSetup != kSetpointPad && r.NumbSetup != kSetpointWell)
            continue;
        const bool pad = r.NumbSetup == kSetpointPad;
        r.SizeSetup = newer;
        r.MaxSetup = static_cast<std::int16_t>(newer ? kNewLimit : kOldLimit);
        r.NameSetup = newer ? (pad ? "Номер куста" : "Номер скважины") : "Резерв";
        Ustavky.SetCell(1, static_cast<int>(i) + 1, r.NameSetup);
        display.MestoUstTab = newer;
        if (!pad)
            window.PadWellPending = 0;
    }
}

void PanelCore::ShowSetups() {
    // The set points wait until the controller's version is known.
    if (!DatabaseActive() || window.ControllerVersion == 0)
        return;
    ApplyPadWellLabels();
    const std::vector<Decoded> values = DecodeSetpoints(link_.frame, setup_);
    std::array<std::uint8_t, 2> cycle{};
    std::size_t cycleIndex = 0;
    for (std::size_t i = 0; i < setup_.size(); ++i) {
        const SetupRecord& r = setup_[i];
        if (r.Spacer())
            continue;
        // The station's own access codes are neither kept nor shown.
        static const Decoded kHidden{};
        const Decoded& d = IsStationCode(*r.NumbSetup) ? kHidden : values[i];
        setupValues_[i] = d.number ? std::optional<std::uint16_t>(*d.number) : std::nullopt;
        if (d.number)
            ApplySetpoint(*r.NumbSetup, static_cast<std::uint16_t>(*d.number), *d.text);
        if ((r.NumbSetup == kSetpointWork || r.NumbSetup == kSetpointPause) &&
            cycleIndex < cycle.size())
            cycle[cycleIndex++] = static_cast<std::uint8_t>(d.number.value_or(0));
        Ustavky.SetCell(2, static_cast<int>(i) + 1, Cell(d.text));
    }
    if (unit.ModeRequestPending == 1)
        unit.ModeRequestPending = 0;
    display.LCycle = cycle[0] != 0 && cycle[1] != 0;
}

void PanelCore::ApplySetpoint(std::int16_t n, std::uint16_t value, const std::string& text) {
    switch (n) {
    case kSetpointPad:
        display.Kust = text;
        break;
    case kSetpointWell:
        display.Skv = text;
        break;
    case kSetpointMode:
        // The tarring page keeps its mode 1 and asks for it again.
        if (TarringShown()) {
            TarringModeReported(value);
            break;
        }
        if (value != window.DisplayMode) {
            window.DisplayMode = static_cast<std::uint8_t>(value);
            window.ModeChanged = 1;
        }
        break;
    case kSetpointPackage:
        display.DopN = text;
        break;
    case kSetpointTms:
        ShowTms(value != 0);
        break;
    default:
        break;
    }
}

void PanelCore::ShowTms(bool present) {
    window.TmsPresent = present ? 1 : 0;
    display.LTMS = present;
    display.TabVisible[kRej3Sheet] = present;
    if (shownPage_ == kRej3Sheet && !present)
        SelectPage(kTabSheet0);
}

void PanelCore::StoreParValue(int mode, std::size_t index, const std::optional<std::string>& text) {
    const std::span<const ParRecord> records = tables_->Mode(mode);
    const auto base = static_cast<std::size_t>(records.data() - tables_->par.data());
    parValues_[base + index] = text;
}

void PanelCore::ShowParams() {
    if (!DatabaseActive())
        return;
    const std::span<const ParRecord> records = tables_->Mode(0);
    const std::vector<Decoded> values = DecodeParams0(link_.frame, records);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ParRecord& r = records[i];
        const Decoded& d = values[i];
        StoreParValue(0, i, d.text);
        // The editor's date shows a two-digit year; a field being typed in is left alone.
        if (d.field == Field::Date && d.text && !display.DateFFocused)
            display.DateF = ShortYearDate(*d.text);
        else if (d.field == Field::Time && d.text && !display.TimeFFocused)
            display.TimeF = *d.text;
        Par0.SetCell(2, static_cast<int>(i) + 1, Cell(d.text));
        if (!d.text)
            continue;
        AddGraphPoint(kGraphPage0, *d.text, r.NumbPar);
        if (r.NumbPar >= 0 && r.NumbPar < 256 && unit.PieParams.test(r.NumbPar) &&
            unit.PieBudget != 0) {
            charts.AddPieSlice(*d.text, r.NamePar, unit.PieColours[unit.PieBudget - 1]);
            --unit.PieBudget;
        }
    }
}

void PanelCore::FillGrid(TColorStringGrid& grid) {
    if (!DatabaseActive())
        return;
    const int mode = window.DisplayMode;
    const std::span<const ParRecord> records = tables_->Mode(mode);
    const std::span<const std::uint8_t> frame = link_.frame;
    if (mode == 5) {
        if (const auto type = AnswerWord(frame, kParamsStart))
            display.vdIndex = TypeEntry(*type, display.vdBox.size());
    } else if (mode == 6) {
        if (const auto type = AnswerByte(frame, kParamsStart))
            display.suIndex = TypeEntry(*type, display.suBox.size());
    }
    const std::vector<Decoded> values = DecodeModeGrid(frame, records, mode);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].Spacer())
            continue;
        const Decoded& d = values[i];
        StoreParValue(mode, i, d.text);
        grid.SetCell(2, static_cast<int>(i) + 1, Cell(d.text));
        if (d.number)
            AfterGridValue(mode, records[i].NumbPar, *d.number, *d.text);
    }
    if (mode == 2)
        ShowStatusBits(kHexFirst);
}

void PanelCore::AfterGridValue(int mode, int n, std::uint32_t value, const std::string& text) {
    switch (mode) {
    case 2:
        AddGraphPoint(kGraphMode2, text, n);
        break;
    case 3:
        AddGraphPoint(kGraphMode3, text, n);
        break;
    case 5:
        if (n == kMotorType)
            window.MotorTypeCode = static_cast<std::int16_t>(value);
        if (IsAcxCurrent(n) && acx_.size() < kAcxPoints)
            acxCurrent_ = value & 0xFF;
        if (IsAcxTime(n) && acx_.size() < kAcxPoints) {
            acx_.push_back({value, acxCurrent_});
            AcxPointAdded();
        }
        break;
    case 6:
        if (n == kVersionNumber && window.ControllerVersion == 0)
            LearnVersion(static_cast<std::uint16_t>(value));
        break;
    default:
        break;
    }
}

// The version is learned once per window; a controller that reports 0 counts as the base
// version.
void PanelCore::LearnVersion(std::uint16_t value) {
    window.ControllerVersion = value != 0 ? value : window.BaseVersion;
    display.PasswordPanel = true;
    window.PadWellPending = 1;
}

} // namespace panel
