#pragma once
// The set-point editor page without its widgets: the 35 editor rows as a data table, the state
// of each row's two controls (the check box captioned with the set-point number and the value
// control), the page's show and hide handlers, the check of one row's value and the commands
// that send it, one row at a time or every checked row as a batch.
//
// The controls keep their state while the page is hidden, as widgets do; the list of editor
// rows exists only while the page is shown, and a row acts only through it.
#include "panel/Mekushka.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace panel {

enum class EditorKind : std::uint8_t {
    Spin, // a number typed in, checked against the row's range
    List, // a drop-down list: the value is the item index
    Date, // DateF: "dd.mm.yy"; set points 50 (day, month) and 51 (year)
    Time, // TimeF: "hh:mm"
};

// One row of the editor as the page lays it out.
struct EditorRowLayout {
    int number; // set point; also the check box's caption
    std::string_view group;
    std::string_view label;
    EditorKind kind;
    int min;
    int max;
    std::string_view unit;
    std::string_view hint;
    std::array<std::string_view, 2> items; // lists only
};

inline constexpr std::size_t kEditorRowCount = 35;

// The rows in page order, which is also the order a batch is sent in (66 before 65).
extern const std::array<EditorRowLayout, kEditorRowCount> kEditorRows;

// Rows with a role of their own (indexes into kEditorRows).
enum EditorRowIndex : std::size_t {
    kRowSpeed = 0,     // set point 31: open only while the motor type is known
    kRowDate = 20,     // DateF
    kRowTime = 21,     // TimeF
    kRowVoltage = 23,  // set point 52
    kRowPackage = 32,  // set point 61
    kRowOperPar = 33,  // set point 67: "Инженера"
    kRowSuperPar = 34, // set point 68: "Инженера - наладчика"
};

// The state of a row's two controls; both are enabled or disabled together.
struct EditorControl {
    bool checked = false; // marked for the next batch
    bool enabled = true;
    std::string text;        // spin edits (DateF and TimeF keep theirs in PanelDisplay)
    std::optional<int> item; // lists: the item shown, none when the value is no item
    TColor font = platform::clNavy;
    std::string hint;
};

// A speed button of the page "Команды сброса".
struct SpeedButton {
    bool enabled = false;
    bool down = false;
    std::string caption;
};

// Inner pages of DopSetupPage.
enum DopSetupPageIndex : int {
    kMestoUstSheet = 0, // "Параметры месторождения"
    kResetSheet = 1,    // "Команды сброса"
};

// The date as DateF shows it: the year in two digits ("05.03.2024" -> "05.03.24"); any other
// text unchanged.
std::string ShortYearDate(std::string_view date);

// A date "dd.mm.yy" or "dd.mm.yyyy" (two-digit years from 2000) and a time "hh:mm", read
// without judging the ranges; nullopt for an empty or malformed text.
struct EditorDate {
    int day = 0;
    int month = 0;
    int year = 0;
};
std::optional<EditorDate> ParseEditorDate(std::string_view text);
// A day its month has in that year (31 February is none; 29 February in leap years only).
bool IsCalendarDate(const EditorDate& date);
struct EditorTime {
    int hour = 0;
    int minute = 0;
};
std::optional<EditorTime> ParseEditorTime(std::string_view text);

// Only the digits 0 to 9 (an empty text too).
bool AllDigits(std::string_view text);

// Set points that hold the station's access codes: never shown, never filled in.
bool IsStationCode(int number);

// What the operator is told when a row's value is refused: the set point and its range.
std::string RangeText(const EditorRowLayout& row);

// One set point written by a row.
struct SetpointWrite {
    int number;
    std::uint16_t value;
};

// The page's handlers run with the panel's page changes: the editor is the page of index
// kSetupSheet while it exists.
class SetupEditor : public PanelPage {
public:
    explicit SetupEditor(PanelCore& core);
    ~SetupEditor() override;
    SetupEditor(const SetupEditor&) = delete;
    SetupEditor& operator=(const SetupEditor&) = delete;

    // PanelPage
    void PageShow() override { SetupSheetShow(); }
    void PageHide() override { SetupSheetHide(); }
    void PageLeaving() override { LeavingPage(); }

    void SetupSheetShow();
    void SetupSheetHide();
    // The page is about to be left: the code fields are reset and the rows filled again.
    void LeavingPage();
    // The stored values into the rows (the date and the time come from the parameters).
    void FillSetupEditor();
    // Checks the value of the row whose value control is `control` and queues it; a value
    // refused is marked red, and the operator told the range.
    void Click_Dbl(std::size_t control);
    // Enter in a spin edit or in DateF or TimeF.
    void CSpinEdit1KeyDown(std::size_t control, int key);
    // Key filter of the spin edits: true when the key goes on to the field.
    bool TrueKeyPress(char32_t key);
    // Every checked row that is enabled, in row order; the refused ones told together.
    void BitBtn1Click();
    // Whether the operator may write the row now: an access level opens the editor, the
    // access check has opened the row for that level (52, 61 and 68 from level 3, 67 at levels
    // 2 and 4), and set point 31 has the motor type still.
    bool RowOpen(std::size_t control) const;
    // The row of a value control, -1 while there is no row list or none holds it.
    int FindEditorRow(std::size_t control) const;
    // Hint of the set-point grid Ustavky for a row; nullopt without the tables.
    std::optional<std::string> UstavkySelectCell(int row) const;

    // The link sent set point `caption` while the page is shown.
    void UncheckSetpoint(std::string_view caption);
    // Text the operator put into a spin edit (typed or pasted): kept when it is digits only,
    // else refused with a beep; true when kept.
    bool SpinTextEdited(std::size_t control, std::string_view text);
    // The value text of a row: DateF and TimeF live in the panel's display.
    std::string& Text(std::size_t control);
    bool EditorRowsExist() const { return rowsMade_; }
    std::size_t EditorRowCount() const { return rows_.size(); }

    std::array<EditorControl, kEditorRowCount> controls;
    SpeedButton ReSetup{false, false, "Восстановление заводских уставок"};
    SpeedButton NullParVD;
    SpeedButton NullParNork;
    int DopSetupPage = kMestoUstSheet;

private:
    bool CheckSpin(std::size_t control);
    std::optional<std::vector<SetpointWrite>> RowWrites(std::size_t control);
    void MarkFont(std::size_t control, bool good);
    void Write(std::size_t control);
    void SayRefusals();

    PanelCore& core_;
    // The row list: built at each show, released at each hide; a row holds the index of its
    // controls.
    std::vector<std::size_t> rows_;
    bool rowsMade_ = false;
    std::vector<std::string> refusals_; // of the values just refused, for one message
};

} // namespace panel
