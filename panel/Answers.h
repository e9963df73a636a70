#pragma once
// Decoding the station controller's answers: pure functions from an answer frame and the
// description to values and texts. A frame is the received answer as the link cut it: address,
// length N (big-endian), code, data, CRC. Only the bytes the answer carries are read (up to its
// CRC and never past the frame's end); a record beyond them has no value.
#include "panel/MekTables.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace panel {

using Frame = std::span<const std::uint8_t>;

// Frame offsets.
inline constexpr std::size_t kSetpointsStart = 4; // first set-point byte
inline constexpr std::size_t kStateByte = 4;      // parameter answer: state byte
inline constexpr std::size_t kFaultByte = 5;      // parameter answer: fault number
inline constexpr std::size_t kParamsStart = 6;    // parameter answer: first value byte
inline constexpr std::size_t kDatePosition = 23;  // mode 0: day, month, year (16 bits)
inline constexpr std::size_t kTimePosition = 27;  // mode 0: hour, minute
inline constexpr std::array<std::size_t, 3> kCounterPositions{31, 35, 39};
inline constexpr std::size_t kHexFirst = 31;           // mode 2: the converter's status bytes
inline constexpr std::uint8_t kStationStatusFirst = 6; // mode 4: the station's status bytes
inline constexpr std::size_t kHexLast = 34;
// Set points with a meaning to the panel.
enum SetpointNumber : std::uint8_t {
    kSetpointPad = 42,     // pad number
    kSetpointWell = 43,    // well number
    kSetpointLogin = 44,   // log-in with an access code
    kSetpointMode = 45,    // the controller's display mode
    kSetpointWork = 46,    // cyclogram: work time
    kSetpointPause = 47,   // cyclogram: pause time
    kSetpointPackage = 61, // additional setting (package number)
    kSetpointTms = 62,     // telemetry present
    kSetpointTest = 69,    // station test: each write starts or stops it
};

// Shown when the station test's write went unanswered: it is not sent again.
inline constexpr char kTestUnanswered[] = "Нет ответа на тест станции: команда не повторена";

// Command kinds and expected answers of the dictionary.
enum CommandKind : std::uint8_t {
    kKindSetpointsRequest = 1,
    kKindCurrentInfo = 2,
    kKindRotation = 4,
    kKindStart = 5,
    kKindStop = 6,
    kKindSetpoint = 7,
    kKindPasswords = 8,
};
enum ExpectedAnswer : std::uint8_t {
    kExpectStatus = 11,
    kExpectSetpoints = 12,
    kExpectParameters = 13,
    kExpectPasswords = 15,
};

// Data bytes of the controller's answers (N - 1).
inline constexpr std::size_t kSetpointBytes = 45;
inline constexpr std::size_t kParameterBytes = 99;

// One past the last data byte the answer carries: N + 3, at most the frame's size.
std::size_t AnswerEnd(Frame frame);
// Big-endian word at `pos`, nullopt when it is not inside the answer.
std::optional<std::uint16_t> AnswerWord(Frame frame, std::size_t pos);
std::optional<std::uint8_t> AnswerByte(Frame frame, std::size_t pos);

// A grid value: two blanks for every character the text lacks to `width`.
std::string PadLeft(std::string_view text, std::size_t width = 9);
// A date or time part with a leading "0" when it has one digit.
std::string PadTwo(unsigned value);

// What a mode-0 record holds, by the byte position it lands on.
enum class Field : std::uint8_t { Number, Date, Time, Counter };

// One decoded record.
struct Decoded {
    std::optional<std::string> text;     // nullopt: no value (past the answer, or a spacer)
    std::optional<std::uint32_t> number; // the value, where it is a number
    Field field = Field::Number;
};

// The set-point answer by the set-point records (headings take no bytes).
std::vector<Decoded> DecodeSetpoints(Frame frame, std::span<const SetupRecord> records);
// A parameter answer of mode 0: every record takes bytes; the date, time and counters go by
// their byte positions.
std::vector<Decoded> DecodeParams0(Frame frame, std::span<const ParRecord> records);
// A parameter answer of another mode: spacer rows take no bytes; mode 2 shows bytes 31 to 34
// in hexadecimal.
std::vector<Decoded> DecodeModeGrid(Frame frame, std::span<const ParRecord> records, int mode);

struct Passwords {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
};
std::optional<Passwords> DecodePasswords(Frame frame);

// The state byte of a parameter answer.
struct StateBits {
    bool running = false;   // bit 0
    bool automatic = false; // bit 1
    bool right = false;     // bit 2: rotation to the right
};
StateBits DecodeState(std::uint8_t state);

// The list entry a type number selects (1 = the first entry); nullopt for type 0 or an empty
// list, the last entry for a number past the end.
std::optional<std::size_t> TypeEntry(std::uint16_t type, std::size_t entries);

// What an acknowledgement status does to the panel.
enum class StatusAction : std::uint8_t {
    None,
    DropHead,
    NoData,       // drop the head, and the download goes on or back to 9600 baud
    LoginMissing, // drop the head, then log in again or hide the editor
    SpeedChanged, // reopen the port at the speed the download asked for
};

struct StatusRow {
    std::uint8_t status = 0;
    std::string_view text;
    bool red = true;
    StatusAction action = StatusAction::None;
};

// The row of an acknowledgement status; an unknown status has an empty red text.
StatusRow StatusFor(std::uint8_t status);

inline constexpr std::uint8_t kStatusNoData = 2;
inline constexpr std::uint8_t kStatusLoginMissing = 21;
inline constexpr std::uint8_t kStatusTesting = 99;
inline constexpr std::uint8_t kStatusSpeedChanged = 128;

} // namespace panel
