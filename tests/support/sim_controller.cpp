/*
 * Answers request frames from a station state held in memory. Answer picks the reaction by the
 * request's code: a read builds its data afresh from the tables and current values, while a change
 * goes through ChangeSetpoint or Motor and returns either the updated set points or a one-byte
 * status. One mutex guards the state shared with the test's setters and getters. It is not
 * recursive, so the frame methods and Answer's change branches take it, and the private helpers
 * that touch the state rely on their caller holding it.
 */
#include "tests/support/sim_controller.h"

#include "link/Frame.h"
#include "panel/Answers.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <variant>

namespace testsupport {

namespace {

constexpr std::size_t kParameterBytes = 99;
constexpr std::size_t kSetpointBytes = 45;
constexpr std::size_t kFirstData = 4; // frame offset of the first data byte
// This and the offsets below count from the start of the frame. Offsets 4 and 5 hold the state and
// the fault, so the mode's own fields begin at 6.
constexpr std::size_t kParamsAt = 6;
constexpr std::size_t kDateAt = 23;
constexpr std::size_t kTimeAt = 27;
// Each counter fills two words, hence the steps of four bytes.
constexpr std::size_t kCounters[] = {31, 35, 39};

constexpr std::uint8_t kAckCode = 0x0B;
constexpr std::uint8_t kParameterCode = 0x64;
constexpr std::uint8_t kSetpointCode = 0x6C;
constexpr std::uint8_t kPasswordsCode = 0x70;

// Set points the controller itself interprets (and panel::kSetpointLogin, kSetpointMode,
// kSetpointTms).
constexpr int kTarringZero = 1;
constexpr int kClockTime = 49; // hour x 256 + minute
constexpr int kClockDate = 50; // day x 256 + month
constexpr int kClockYear = 51;
constexpr int kTest = 69;
constexpr int kFirstReset = 70;
constexpr int kLastReset = 72;
// Set points a log-in with the first code may not change.
constexpr int kProtected[] = {52, 61, 68};

constexpr std::uint8_t kRunning = 0x01;
constexpr std::uint8_t kRight = 0x04;

// The converter's status bytes in mode 2 (parameters 18 to 21): no protection tripped, no
// fault; its information bits tell the rotation the station reports, and the speed is within
// tolerance while the motor runs.
constexpr int kConverterFaults[] = {18, 19, 20};
constexpr int kConverterInfo = 21;
constexpr std::uint8_t kInfoRight = 0x01;
constexpr std::uint8_t kInfoLeft = 0x02;
constexpr std::uint8_t kInfoSpeedKept = 0x20;

// Plausible readings of a running station, by (mode, parameter).
const std::map<std::pair<int, int>, std::uint32_t> kDefaults = {
    {{0, 1}, 2910},   {{0, 2}, 25},    {{0, 3}, 1050},  {{0, 4}, 380},  {{0, 5}, 50},
    {{0, 6}, 75},     {{0, 7}, 120},   {{0, 8}, 45},    {{0, 9}, 60},   {{0, 10}, 85},
    {{0, 11}, 3},     {{0, 12}, 2},    {{0, 13}, 1},    {{0, 16}, 42},  {{0, 17}, 123456},
    {{0, 18}, 15321}, {{0, 19}, 9876}, {{0, 20}, 57},   {{0, 21}, 310}, {{0, 22}, 4},
    {{0, 23}, 12},    {{0, 24}, 25},   {{0, 25}, 26},   {{0, 26}, 24},  {{0, 27}, 381},
    {{0, 28}, 379},   {{0, 29}, 380},  {{0, 30}, 41},   {{2, 1}, 2910}, {{2, 2}, 50},
    {{2, 3}, 1040},   {{2, 4}, 540},   {{2, 5}, 24},    {{2, 6}, 26},   {{2, 7}, 45},
    {{2, 8}, 380},    {{2, 9}, 50},    {{2, 10}, 20},   {{2, 11}, 20},  {{2, 12}, 70},
    {{2, 13}, 35},    {{2, 14}, 60},   {{2, 15}, 8760}, {{2, 16}, 57},  {{2, 22}, 210},
    {{3, 1}, 62},     {{3, 2}, 86},    {{3, 3}, 2},     {{3, 4}, 70},   {{3, 5}, 3},
    {{3, 6}, 40},     {{3, 7}, 1},     {{3, 8}, 850},   {{3, 9}, 24},   {{3, 12}, 14},
    {{5, 2}, 45},     {{5, 3}, 1050},  {{5, 4}, 32},    {{5, 5}, 3000}, {{5, 6}, 8},
    {{5, 7}, 2},      {{5, 9}, 60},    {{5, 10}, 5},    {{5, 11}, 45},  {{5, 12}, 20},
    {{5, 13}, 35},    {{5, 14}, 60},   {{6, 3}, 210},   {{6, 4}, 14},   {{6, 5}, 301},
    {{6, 6}, 1234},   {{6, 7}, 2023},
};

// Writes the fields of an answer from frame offset `pos` on, dropping what falls past it.
class Writer {
public:
    Writer(std::vector<std::uint8_t>& data, std::size_t pos) : data_(data), pos_(pos) {}
    std::size_t Pos() const { return pos_; }
    void Byte(std::uint32_t v) { Put(static_cast<std::uint8_t>(v)); }
    void Word(std::uint32_t v) {
        Put(static_cast<std::uint8_t>(v >> 8));
        Put(static_cast<std::uint8_t>(v));
    }
    void Bytes(std::span<const std::uint8_t> bytes) {
        for (std::uint8_t b : bytes)
            Put(b);
    }

private:
    // The position moves on even when the byte is dropped, so Pos() still tells where a field
    // would lie. A position below kFirstData wraps to a huge index and is dropped by the same
    // test.
    void Put(std::uint8_t b) {
        const std::size_t at = pos_++ - kFirstData;
        if (at < data_.size())
            data_[at] = b;
    }
    std::vector<std::uint8_t>& data_;
    std::size_t pos_;
};

} // namespace

// Every numbered set point of the tables gets an entry here, 0 where it has no default;
// SetpointData looks them up with at(), which throws on a missing one. Mode and telemetry come
// last so that the options win over the table defaults.
SimController::SimController(panel::MekTables tables, SimControllerOptions options)
    : tables_(std::move(tables)), options_(options) {
    for (const panel::SetupRecord& r : tables_.setup)
        if (r.NumbSetup)
            setpoints_[*r.NumbSetup] = static_cast<std::uint16_t>(r.DefSetup.value_or(0));
    setpoints_[panel::kSetpointMode] = options_.displayMode;
    setpoints_[panel::kSetpointTms] = options_.telemetry ? 1 : 0;
}

// Sources are tried from the most specific to the least: a value set by the test, the options, the
// converter bytes derived from the motor state, the plausible readings, and finally the
// parameter's own number. Mode 0 parameter 14, for instance, has no reading and gives 14, which
// makes an unset field recognisable.
std::uint32_t SimController::ParamValue(int mode, int numbPar) const {
    if (auto it = params_.find({mode, numbPar}); it != params_.end())
        return it->second;
    if (mode == 5 && numbPar == 1)
        return options_.motorType;
    if (mode == 6 && numbPar == 1)
        return options_.stationType;
    if (mode == 6 && numbPar == 2)
        return options_.version;
    if (mode == 2 && std::ranges::find(kConverterFaults, numbPar) != std::end(kConverterFaults))
        return 0;
    // Running to the right (state 0x05) gives 0x01 | 0x20 = 0x21; standing with the right bit
    // clear gives 0x02.
    if (mode == 2 && numbPar == kConverterInfo)
        return static_cast<std::uint32_t>(((state_ & kRight) ? kInfoRight : kInfoLeft) |
                                          ((state_ & kRunning) ? kInfoSpeedKept : 0));
    auto it = kDefaults.find({mode, numbPar});
    return it != kDefaults.end() ? it->second : static_cast<std::uint32_t>(numbPar);
}

// The caller must hold the mutex. The set point for the display mode decides which table is laid
// out, so a mode change alters the next answer as a whole.
std::vector<std::uint8_t> SimController::ParameterData() const {
    std::vector<std::uint8_t> data(kParameterBytes, 0);
    data[0] = state_;
    data[1] = fault_;
    const int mode = setpoints_.at(panel::kSetpointMode);
    Writer w(data, kParamsAt);
    // Raw bytes go in first, and fields the tables list for the mode follow from where they ended.
    if (auto raw = raw_.find(mode); raw != raw_.end())
        w.Bytes(raw->second);
    for (const panel::ParRecord& r : tables_.Mode(mode)) {
        const std::size_t pos = w.Pos();
        const std::uint32_t v = ParamValue(mode, r.NumbPar);
        // Date, time and counters are recognised by their offset, not by parameter number, so the
        // sizes of all earlier mode 0 records must add up exactly for these branches to be
        // reached.
        if (mode == 0 && pos == kDateAt) {
            w.Bytes(date_);
        } else if (mode == 0 && pos == kTimeAt) {
            w.Bytes(time_);
        } else if (mode == 0 && std::ranges::find(kCounters, pos) != std::end(kCounters)) {
            // A counter travels as thousands and remainder: 123456 becomes the words 123 and 456.
            w.Word(v / 1000);
            w.Word(v % 1000);
        } else if (mode != 0 && r.Spacer()) {
            // Outside mode 0 a spacer takes no bytes at all, whereas in mode 0 it falls through
            // and is written with its size, keeping the offsets above in place.
            continue;
        } else if (r.SizePar) {
            w.Word(v);
        } else {
            w.Byte(v);
        }
    }
    return data;
}

// The caller must hold the mutex. Fields follow in table order without gaps, so one field of the
// wrong width would shift all those after it.
std::vector<std::uint8_t> SimController::SetpointData() const {
    std::vector<std::uint8_t> data(kSetpointBytes, 0);
    Writer w(data, kFirstData);
    for (const panel::SetupRecord& r : tables_.setup) {
        if (r.Spacer())
            continue;
        const int n = *r.NumbSetup;
        const std::uint16_t v = setpoints_.at(n);
        // Pad and well numbers take two bytes from the base version on, one before.
        const bool word = (n == 42 || n == 43) ? NewLayout() : r.SizeSetup;
        if (word)
            w.Word(v);
        else
            w.Byte(v);
    }
    return data;
}

// Takes the lock on behalf of ParameterData; code that already holds the mutex must call the data
// method directly instead.
std::vector<std::uint8_t> SimController::ParameterFrame() const {
    std::lock_guard lock(m_);
    return stationlink::BuildFrame(54, kParameterCode, ParameterData());
}

std::vector<std::uint8_t> SimController::SetpointFrame() const {
    std::lock_guard lock(m_);
    return stationlink::BuildFrame(54, kSetpointCode, SetpointData());
}

std::vector<std::uint8_t> SimController::PasswordsFrame() const {
    std::lock_guard lock(m_);
    // High byte first: the default 1111 is 0x0457 and goes out as 04 57.
    const std::uint8_t data[] = {
        static_cast<std::uint8_t>(options_.code1 >> 8), static_cast<std::uint8_t>(options_.code1),
        static_cast<std::uint8_t>(options_.code2 >> 8), static_cast<std::uint8_t>(options_.code2)};
    return stationlink::BuildFrame(54, kPasswordsCode, data);
}

// Reads no member, so it can be called with or without the mutex held.
std::vector<std::uint8_t> SimController::Ack(std::uint8_t status) const {
    const std::uint8_t data[] = {status};
    return stationlink::BuildFrame(54, kAckCode, data);
}

std::optional<std::vector<std::uint8_t>>
SimController::Answer(std::span<const std::uint8_t> request) {
    // Shorter input has no complete frame around the code at offset 3 and stays unanswered.
    if (request.size() < 6)
        return std::nullopt;
    const std::uint8_t code = request[3];
    // A six-byte request carries no data, so the parameter is 0 instead of a byte from the frame's
    // tail.
    const std::uint8_t param = request.size() > 6 ? request[4] : 0;
    switch (code) {
    case 0x88:
        return Ack(0);
    case 0x94:
        // The frame methods lock for themselves. A lock taken at the top of this function would
        // deadlock here, which is why only the branches that change state take one.
        return ParameterFrame();
    case 0x9C:
        return SetpointFrame();
    case 0xA4:
        return PasswordsFrame();
    case 0x90: {
        // A set point number and a two-byte value need nine bytes in all; anything shorter gets
        // status 1 and changes nothing.
        if (request.size() < 9)
            return Ack(1);
        std::lock_guard lock(m_);
        return ChangeSetpoint(param, static_cast<std::uint16_t>(request[5] << 8 | request[6]));
    }
    case 0x80:
    case 0x84:
    case 0x8C: {
        std::lock_guard lock(m_);
        return Motor(code, param);
    }
    default:
        return std::nullopt;
    }
}

// The order of the tests matters: log-in, display mode and station test are handled before the
// log-in check, all else after it. The caller must hold the mutex.
std::vector<std::uint8_t> SimController::ChangeSetpoint(std::uint8_t number, std::uint16_t value) {
    // Built when called, after the change, so the answer shows the new value. SetpointFrame would
    // lock the mutex a second time.
    const auto setpoints = [this] {
        return stationlink::BuildFrame(54, kSetpointCode, SetpointData());
    };
    if (number == panel::kSetpointLogin) {
        if (value != options_.code1 && value != options_.code2)
            return Ack(20);
        // The second code is compared first, so if both codes are equal the log-in gets level 3.
        // The code itself is not stored as a set point, and a wrong one leaves an earlier log-in
        // as it was.
        login_ = value == options_.code2 ? 3 : 2;
        return setpoints();
    }
    if (number == panel::kSetpointMode) {
        if (value > 6)
            return Ack(20);
        setpoints_[panel::kSetpointMode] = value;
        return setpoints();
    }
    if (number == kTest) {
        // The value is ignored: each request flips the test. Starting answers with the set points,
        // stopping with status 0.
        testing_ = !testing_;
        return testing_ ? setpoints() : Ack(0);
    }
    if (login_ == 0)
        return Ack(options_.refusal);
    // Resets are acknowledged like a change, but no counter or set point is altered.
    if (number >= kFirstReset && number <= kLastReset)
        return setpoints();
    if (number == kTarringZero) { // the insulation channel's zero, which the tables do not list
        setpoints_[number] = value;
        return setpoints();
    }
    if (number >= kClockTime && number <= kClockYear) { // the clock, shown among the parameters
        SetClock(number, value);
        return setpoints();
    }
    // Only level 2 is held back here; level 3 goes on to the table check.
    if (login_ == 2 && std::ranges::find(kProtected, number) != std::end(kProtected))
        return Ack(22);
    const auto record = std::ranges::find(tables_.setup, std::optional<std::int16_t>(number),
                                          &panel::SetupRecord::NumbSetup);
    if (record == tables_.setup.end())
        return Ack(20);
    // Both limits are inclusive, and a limit the table leaves out is not checked.
    if ((record->MinSetup && value < static_cast<std::uint16_t>(*record->MinSetup)) ||
        (record->MaxSetup && value > static_cast<std::uint16_t>(*record->MaxSetup)))
        return Ack(20);
    setpoints_[number] = value;
    return setpoints();
}

// Reached for 0x80, 0x84 and 0x8C only, so the last branch is the direction change. The caller
// must hold the mutex. While the station test runs all three are refused with status 99 and the
// state stays.
std::vector<std::uint8_t> SimController::Motor(std::uint8_t code, std::uint8_t param) {
    if (testing_)
        return Ack(99);
    // In the tarring mode a start begins a reading of the insulation channel: the motor stays.
    if (code == 0x80 && setpoints_.at(panel::kSetpointMode) == 1)
        ++tarringStarts_;
    else if (code == 0x80)
        state_ |= kRunning;
    else if (code == 0x84)
        state_ &= static_cast<std::uint8_t>(~kRunning);
    else
        state_ = static_cast<std::uint8_t>((state_ & ~kRight) | (param & kRight));
    return Ack(0);
}

// Each clock set point packs two bytes into one value. The year fills the second half of the date:
// 2024 is 0x07E8 and is stored as 07 E8. No range is checked.
void SimController::SetClock(int number, std::uint16_t value) {
    const auto high = static_cast<std::uint8_t>(value >> 8);
    const auto low = static_cast<std::uint8_t>(value);
    std::uint8_t* field = number == kClockTime ? time_ : number == kClockDate ? date_ : date_ + 2;
    field[0] = high;
    field[1] = low;
}

// The value outranks the options and readings in ParamValue from now on, and a restart does not
// clear it.
void SimController::SetParam(int mode, int numbPar, std::uint32_t value) {
    std::lock_guard lock(m_);
    params_[{mode, numbPar}] = value;
}

// Goes straight into the map, past the log-in and range checks a request would meet.
void SimController::SetSetpoint(int number, std::uint16_t value) {
    std::lock_guard lock(m_);
    setpoints_[number] = value;
}

void SimController::SetDate(int day, int month, int year) {
    std::lock_guard lock(m_);
    date_[0] = static_cast<std::uint8_t>(day);
    date_[1] = static_cast<std::uint8_t>(month);
    date_[2] = static_cast<std::uint8_t>(year >> 8);
    date_[3] = static_cast<std::uint8_t>(year);
}

void SimController::SetTime(int hour, int minute) {
    std::lock_guard lock(m_);
    time_[0] = static_cast<std::uint8_t>(hour);
    time_[1] = static_cast<std::uint8_t>(minute);
}

void SimController::SetState(std::uint8_t state) {
    std::lock_guard lock(m_);
    state_ = state;
}

void SimController::SetFault(std::uint8_t fault) {
    std::lock_guard lock(m_);
    fault_ = fault;
}

// Replaces the mode's earlier bytes; what would not fit in the answer is dropped when it is built.
void SimController::SetRaw(int mode, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(m_);
    raw_[mode] = std::move(bytes);
}

// Other set points, access codes, clock, fault, direction bit and values set by the test survive;
// only the state named here is reset.
void SimController::Restart() {
    std::lock_guard lock(m_);
    setpoints_[panel::kSetpointMode] = options_.displayMode;
    login_ = 0;
    testing_ = false;
    state_ &= static_cast<std::uint8_t>(~kRunning);
}

// The next log-in is compared with the new codes; a level already granted stays until Restart.
void SimController::SetCodes(std::uint16_t code1, std::uint16_t code2) {
    std::lock_guard lock(m_);
    options_.code1 = code1;
    options_.code2 = code2;
}

int SimController::TarringStarts() const {
    std::lock_guard lock(m_);
    return tarringStarts_;
}

std::uint8_t SimController::DisplayMode() const {
    std::lock_guard lock(m_);
    return static_cast<std::uint8_t>(setpoints_.at(panel::kSetpointMode));
}

std::uint8_t SimController::State() const {
    std::lock_guard lock(m_);
    return state_;
}

// Empty for a number neither the tables list nor anything has set. Clock changes made by request
// do not show here, since they go to the date and time fields.
std::optional<std::uint16_t> SimController::Setpoint(int number) const {
    std::lock_guard lock(m_);
    auto it = setpoints_.find(number);
    return it == setpoints_.end() ? std::nullopt : std::optional(it->second);
}

std::uint8_t SimController::LoginLevel() const {
    std::lock_guard lock(m_);
    return login_;
}

bool SimController::TestRunning() const {
    std::lock_guard lock(m_);
    return testing_;
}

panel::MekTables MekTablesFrom(const std::filesystem::path& file) {
    // Tested first so that a missing file yields a message saying how to make it, rather than a
    // read error.
    if (!std::filesystem::is_regular_file(file))
        throw std::runtime_error("no description tables of Mek at " + file.string() +
                                 " (the build makes them: scripts/build mek_tables)");
    try {
        return panel::ReadMekTables(file);
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot read the description tables of Mek " + file.string() +
                                 ": " + e.what());
    }
}

panel::MekTables ShippedMekTables() {
    // Read on each call, so the variable must be set before the first use by a test.
    const char* bin = std::getenv("SL_BIN_DIR");
    if (!bin)
        throw std::runtime_error("SL_BIN_DIR is not set: no Tables/mek.db to read");
    return MekTablesFrom(std::filesystem::path(bin) / "Tables" / "mek.db");
}

} // namespace testsupport
