/*
 * Fills the editor rows from the stored set points, checks what the operator enters and queues the
 * accepted values for the station. Both the single-row path (double click, Enter) and the batch go
 * through Write, which collects refusals for SayRefusals to report in one message. A row acts only
 * while it is in rows_, which the show handler fills and the hide handler empties; the controls
 * themselves outlive that list. Date and time texts live in the core's display, so row texts are
 * reached through Text.
 */
#include "panel/SetupEditor.h"

#include "platform/codec.h"

#include <algorithm>
#include <charconv>
#include <chrono>

namespace panel {

namespace {

constexpr int kSetpointTime = 49;
constexpr int kSetpointDate = 50;
constexpr int kSetpointYear = 51;
constexpr int kSetpointOperator = 67;
constexpr int kSetpointEngineer = 68;
constexpr int kFirstYear = 2003;
constexpr int kCentury = 2000;
constexpr int kKeyEnter = 13;
constexpr char32_t kKeyBackspace = 8;
constexpr char32_t kKeySelectAll = 1; // Ctrl+A

// A number of `minDigits` to `maxDigits` digits and nothing else.
std::optional<int> Digits(std::string_view text, std::size_t minDigits, std::size_t maxDigits) {
    // The length limits do two jobs: AllDigits accepts an empty text, so a minimum of 1 keeps it
    // out, and the callers' maximum of 4 digits always fits an int, so the result of from_chars
    // needs no check.
    if (text.size() < minDigits || text.size() > maxDigits || !AllDigits(text))
        return std::nullopt;
    int v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

std::uint16_t Word(int v) {
    return static_cast<std::uint16_t>(v);
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    // The parts are views into `text`, which must outlive them. Empty parts are kept: "5..24"
    // gives "5", "" and "24", so the parsers still count three parts and then refuse the empty
    // one.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos;
         start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

} // namespace

std::string RangeText(const EditorRowLayout& row) {
    std::string range;
    switch (row.kind) {
    case EditorKind::Time:
        range = "часы от 0 до 23, минуты от 0 до 59";
        break;
    case EditorKind::Date:
        range = "число от 1 до последнего дня месяца, месяц от 1 до 12, год не ранее " +
                std::to_string(kFirstYear) + " (две или четыре цифры)";
        break;
    default:
        range =
            "допустимы значения от " + std::to_string(row.min) + " до " + std::to_string(row.max);
        break;
    }
    return "Уставка " + std::to_string(row.number) + " «" + std::string(row.label) + "»: " + range +
           "; значение не передано.";
}

bool AllDigits(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::string ShortYearDate(std::string_view date) {
    const std::vector<std::string_view> parts = Split(date, '.');
    if (parts.size() != 3 || parts[2].size() != 4 || !AllDigits(parts[2]))
        return std::string(date);
    // For "05.03.2024" the last four characters are cut, leaving "05.03.", and the year's last two
    // digits "24" are added.
    return std::string(date.substr(0, date.size() - 4)) + std::string(parts[2].substr(2));
}

std::optional<EditorDate> ParseEditorDate(std::string_view text) {
    const std::vector<std::string_view> parts = Split(platform::trim(text), '.');
    if (parts.size() != 3)
        return std::nullopt;
    // The day may have one digit but the month needs two: "5.03.24" is read, "5.3.24" is not. A
    // year of one or three digits falls into the four-digit check and fails there.
    const auto day = Digits(parts[0], 1, 2);
    const auto month = Digits(parts[1], 2, 2);
    const auto year = parts[2].size() == 2 ? Digits(parts[2], 2, 2) : Digits(parts[2], 4, 4);
    if (!day || !month || !year)
        return std::nullopt;
    return EditorDate{*day, *month, parts[2].size() == 2 ? *year + kCentury : *year};
}

bool IsCalendarDate(const EditorDate& date) {
    using namespace std::chrono;
    // ok() also rejects day 0 and month 0, which the parser lets through.
    return year_month_day{year{date.year}, month{static_cast<unsigned>(date.month)},
                          day{static_cast<unsigned>(date.day)}}
        .ok();
}

std::optional<EditorTime> ParseEditorTime(std::string_view text) {
    const std::vector<std::string_view> parts = Split(platform::trim(text), ':');
    if (parts.size() != 2)
        return std::nullopt;
    // Only the shape is judged here: "7:5" reads as 7 and 5, and "25:70" is read too, to be
    // refused later by RowWrites.
    const auto hour = Digits(parts[0], 1, 2);
    const auto minute = Digits(parts[1], 1, 2);
    if (!hour || !minute)
        return std::nullopt;
    return EditorTime{*hour, *minute};
}

bool IsStationCode(int number) {
    return number == kSetpointLogin || number == kSetpointOperator || number == kSetpointEngineer;
}

SetupEditor::SetupEditor(PanelCore& core) : core_(core) {
    // From here on the core can call the page's show, hide and leaving handlers; the destructor
    // detaches the page so that no call reaches a destroyed editor.
    core_.AttachPage(kSetupSheet, this);
    for (std::size_t i = 0; i < kEditorRowCount; ++i)
        controls[i].hint = kEditorRows[i].hint;
    // A new panel starts locked: the access check opens these.
    for (std::size_t i : {kRowVoltage, kRowPackage, kRowOperPar, kRowSuperPar})
        controls[i].enabled = false;
}

SetupEditor::~SetupEditor() {
    core_.AttachPage(kSetupSheet, nullptr);
}

std::string& SetupEditor::Text(std::size_t control) {
    // The control's own text field is not used for these two rows, so code that needs a row's text
    // must come through here. An index beyond the table throws from at().
    if (control == kRowDate)
        return core_.display.DateF;
    if (control == kRowTime)
        return core_.display.TimeF;
    return controls.at(control).text;
}

void SetupEditor::SetupSheetShow() {
    core_.Host().SetMainHeight();
    // Without the database no row list is built, and Write then queues nothing.
    if (!core_.DatabaseActive())
        return;
    core_.RequestDisplayMode(0);
    rows_.clear();
    for (std::size_t i = 0; i < kEditorRowCount; ++i)
        rows_.push_back(i);
    rowsMade_ = true;
    controls[kRowSpeed].enabled = core_.window.MotorTypeCode != 0;
    controls[kRowOperPar].text.clear();
    controls[kRowSuperPar].text.clear();
    // A controller version still unknown is 0, which is below the default base version 104, so the
    // reset commands are shown in that case too.
    DopSetupPage =
        core_.window.ControllerVersion < core_.window.BaseVersion ? kResetSheet : kMestoUstSheet;
    FillSetupEditor();
}

void SetupEditor::SetupSheetHide() {
    core_.display.SetupTabHighlighted = false;
    // With the list empty FindEditorRow returns -1, which stops every write while the page is
    // hidden. Check marks and texts stay in the controls.
    rows_.clear();
}

void SetupEditor::LeavingPage() {
    // Until a show has built the rows once, there is nothing to reset.
    if (!rowsMade_)
        return;
    // Replaces whatever code was typed. The refill below skips the station's codes, so "1" stays
    // until the next show clears it.
    controls[kRowOperPar].text = "1";
    controls[kRowSuperPar].text = "1";
    FillSetupEditor();
}

void SetupEditor::FillSetupEditor() {
    if (!core_.DatabaseActive())
        return;
    const std::span<const SetupRecord> records = core_.SetupRecords();
    const auto& values = core_.SetupValues();
    for (std::size_t control : rows_) {
        const EditorRowLayout& layout = kEditorRows[control];
        // Date and time come from the parameters; the station's codes are never filled in.
        if (layout.number == kSetpointTime || layout.number == kSetpointDate ||
            IsStationCode(layout.number))
            continue;
        // Records and values run in parallel: the position of the record found is also the index
        // of its value. A set point without a record leaves its row as it was.
        const auto record = std::ranges::find(records, std::optional<std::int16_t>(layout.number),
                                              &SetupRecord::NumbSetup);
        if (record == records.end())
            continue;
        const std::optional<std::uint16_t> value =
            values[static_cast<std::size_t>(record - records.begin())];
        EditorControl& c = controls[control];
        // A list shows an item only for a value that is a valid index: with two items, 1 selects
        // the second and 5 selects none. A number field without a stored value keeps its old text.
        if (layout.kind == EditorKind::List)
            c.item =
                value && *value < layout.items.size() ? std::optional<int>(*value) : std::nullopt;
        else if (value)
            c.text = std::to_string(*value);
        // The database's note takes the place of the hint from the layout table.
        if (record->PrimSetup)
            c.hint = platform::trim(*record->PrimSetup);
    }
}

int SetupEditor::FindEditorRow(std::size_t control) const {
    const auto it = std::ranges::find(rows_, control);
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

void SetupEditor::MarkFont(std::size_t control, bool good) {
    controls[control].font = good ? platform::clNavy : platform::clRed;
}

// Out of range: the nearest limit, red, not sent. Empty or not a number: red, not sent.
bool SetupEditor::CheckSpin(std::size_t control) {
    const EditorRowLayout& layout = kEditorRows[control];
    std::string& text = Text(control);
    const std::string_view digits = platform::trim(text);
    if (digits.empty() || !AllDigits(digits)) {
        MarkFont(control, false);
        return false;
    }
    // Nine digits always fit an int, ten may not. Longer texts are therefore not parsed but
    // treated as above the maximum.
    const bool huge = digits.size() > 9;
    int value = 0;
    if (!huge)
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (huge || value > layout.max || value < layout.min) {
        // With limits 10 to 60, for example, 75 becomes 60 and 5 becomes 10. The replaced value is
        // not sent now; a second Enter finds it in range and sends it.
        text = std::to_string(huge || value > layout.max ? layout.max : layout.min);
        MarkFont(control, false);
        return false;
    }
    MarkFont(control, true);
    return true;
}

// The value a row sends: one set point, or the date's day and month with its year; nullopt
// (the field red) when it is not one to send.
std::optional<std::vector<SetpointWrite>> SetupEditor::RowWrites(std::size_t control) {
    const EditorRowLayout& layout = kEditorRows[control];
    switch (layout.kind) {
    case EditorKind::Time: {
        const auto t = ParseEditorTime(Text(control));
        const bool good = t && t->hour <= 23 && t->minute < 60;
        MarkFont(control, good);
        if (!good)
            return std::nullopt;
        // The hour goes into the high byte and the minute into the low one: 13:45 is 13 * 256 + 45
        // = 3373.
        return std::vector{SetpointWrite{kSetpointTime, Word(t->hour * 256 + t->minute)}};
    }
    case EditorKind::Date: {
        const auto d = ParseEditorDate(Text(control));
        // The year limit applies after two-digit years are expanded: "02" means 2002 and is
        // refused, "03" means 2003 and passes.
        const bool good = d && d->year >= kFirstYear && IsCalendarDate(*d);
        MarkFont(control, good);
        if (!good)
            return std::nullopt;
        // One row, two set points: 5 March 2024 gives 5 * 256 + 3 = 1283 for the day and month,
        // and 2024 for the year.
        return std::vector{SetpointWrite{kSetpointDate, Word(d->day * 256 + d->month)},
                           SetpointWrite{kSetpointYear, Word(d->year)}};
    }
    case EditorKind::List:
        return std::vector{SetpointWrite{layout.number, Word(controls[control].item.value_or(0))}};
    case EditorKind::Spin:
        break;
    }
    // Relies on CheckSpin having accepted the text first, as Write ensures: digits only, and
    // within the row's limits.
    int v = 0;
    const std::string_view digits = platform::trim(Text(control));
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return std::vector{SetpointWrite{layout.number, Word(v)}};
}

bool SetupEditor::RowOpen(std::size_t control) const {
    if (core_.unit.PanelAccessLevel == 0 || !controls[control].enabled)
        return false;
    // The speed row's enabled flag was set when the page was shown; the motor type is asked again
    // here, at the moment of writing.
    return control != kRowSpeed || core_.window.MotorTypeCode != 0;
}

void SetupEditor::Click_Dbl(std::size_t control) {
    Write(control);
    SayRefusals();
}

// Every write of the editor comes here (double click, Enter, batch): the access level and the
// link are checked as they stand now, whatever a widget let through. One write per row.
void SetupEditor::Write(std::size_t control) {
    if (control >= kEditorRowCount || !RowOpen(control))
        return;
    // Only number fields need this check beforehand; RowWrites judges dates and times itself.
    const bool inRange = kEditorRows[control].kind != EditorKind::Spin || CheckSpin(control);
    if (FindEditorRow(control) < 0)
        return;
    const auto writes = inRange ? RowWrites(control) : std::nullopt;
    if (!writes) {
        // Recorded before the link is asked, so the operator learns of a bad value even when the
        // link takes no writes.
        refusals_.push_back(RangeText(kEditorRows[control]));
        return;
    }
    if (!core_.WritesOpen())
        return;
    // The set-point number is sent as one byte, so numbers in the table must stay within 255. A
    // date queues its day and month before its year.
    for (const SetpointWrite& w : *writes)
        core_.Queue().Add(7, static_cast<std::uint8_t>(w.number), 12, w.value);
    const int n = kEditorRows[control].number;
    if (n == kSetpointOperator || n == kSetpointEngineer)
        core_.Queue().Add(8, 0, 15, 0); // the passwords again
}

void SetupEditor::SayRefusals() {
    if (refusals_.empty())
        return;
    std::string text;
    for (const std::string& line : refusals_)
        text += (text.empty() ? "" : "\n") + line;
    // Emptied before the host is called, so the next round of writes starts with no old lines.
    refusals_.clear();
    core_.Host().Tell(text);
}

void SetupEditor::CSpinEdit1KeyDown(std::size_t control, int key) {
    if (key == kKeyEnter)
        Click_Dbl(control);
}

// Ctrl+A selects the field's text: no character is typed.
bool SetupEditor::TrueKeyPress(char32_t key) {
    // A minus sign is refused as well, so negative numbers cannot be typed.
    if (key == kKeyBackspace || key == kKeySelectAll || (key >= U'0' && key <= U'9'))
        return true;
    core_.Host().Beep();
    return false;
}

// A disabled row is beyond the operator's access level (or not open yet): its check mark does
// not send it. A link that cannot take writes refuses the batch with one beep.
void SetupEditor::BitBtn1Click() {
    // The batch is fixed before anything is written, in page order. Check marks are not cleared
    // here; UncheckSetpoint clears them one by one as the link reports set points.
    std::vector<std::size_t> marked;
    for (std::size_t control : rows_)
        if (controls[control].checked && controls[control].enabled)
            marked.push_back(control);
    // With nothing marked the link is not even asked, so there is no beep.
    if (marked.empty() || !core_.WritesOpen())
        return;
    for (std::size_t control : marked)
        Write(control);
    SayRefusals();
}

bool SetupEditor::SpinTextEdited(std::size_t control, std::string_view text) {
    // An empty text passes, which lets the operator clear the field while editing; emptiness and
    // range are judged only on sending. The index is tested first because Text throws on a bad
    // one.
    if (control >= kEditorRowCount || !AllDigits(text)) {
        core_.Host().Beep();
        return false;
    }
    Text(control) = text;
    return true;
}

void SetupEditor::UncheckSetpoint(std::string_view caption) {
    // The caption is the set-point number as text, not a row index: "52" clears the mark of row
    // 23. A caption that matches no row changes nothing.
    for (std::size_t i = 0; i < kEditorRowCount; ++i)
        if (std::to_string(kEditorRows[i].number) == caption)
            controls[i].checked = false;
}

std::optional<std::string> SetupEditor::UstavkySelectCell(int row) const {
    if (!core_.DatabaseActive())
        return std::nullopt;
    // Grid rows count only the records marked for showing, so the row number cannot index the full
    // record list directly.
    std::vector<const SetupRecord*> shown;
    for (const SetupRecord& r : core_.SetupRecords())
        if (r.ToShow)
            shown.push_back(&r);
    if (shown.empty())
        return std::string();
    // Grid row 1 is the first shown record. Rows of 0 or less are raised to 1 before the
    // subtraction, which would otherwise wrap around in an unsigned type; with three records, row
    // 9 gives the third.
    const auto index = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(row, 1)) - 1, 0,
                                               shown.size() - 1);
    const SetupRecord& r = *shown[index];
    if (!r.PrimSetup)
        return std::string();
    return "Примечание к уставке №  " + (r.NumbSetup ? std::to_string(*r.NumbSetup) : "") + "\n" +
           std::string(platform::trim(*r.PrimSetup));
}

} // namespace panel
