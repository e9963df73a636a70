#pragma once
// The station controller (address 54) as the panel meets it: its display mode, set points,
// access codes, motor state and station test, answering each request as a frame built from
// Mek's description tables, the same ones the panel decodes with. Pure: the simulated station
// (sim_station.h) carries its frames over a pseudo-terminal; tests also call it directly.
#include "panel/MekTables.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace testsupport {

struct SimControllerOptions {
    std::uint16_t code1 = 1111;   // engineer
    std::uint16_t code2 = 2222;   // commissioning engineer
    std::uint16_t version = 105;  // parameter 2 of mode 6
    std::uint8_t displayMode = 0; // set point 45 at power-on
    std::uint8_t stationType = 2; // parameter 1 of mode 6
    std::uint16_t motorType = 1;  // parameter 1 of mode 5
    bool telemetry = false;       // set point 62
    // The status that refuses a set point before a log-in (20, 21 or 22).
    std::uint8_t refusal = 21;
};

class SimController {
public:
    explicit SimController(panel::MekTables tables, SimControllerOptions options = {});

    // The answer frame to a request frame; nullopt for a request it leaves to the station
    // (speed change) or does not know.
    std::optional<std::vector<std::uint8_t>> Answer(std::span<const std::uint8_t> request);

    // The answers as they stand.
    std::vector<std::uint8_t> ParameterFrame() const;
    std::vector<std::uint8_t> SetpointFrame() const;
    std::vector<std::uint8_t> PasswordsFrame() const;

    // Values the answers carry. A mode-0 counter is a number high x 1000 + low.
    void SetParam(int mode, int numbPar, std::uint32_t value);
    void SetSetpoint(int number, std::uint16_t value);
    void SetDate(int day, int month, int year);
    void SetTime(int hour, int minute);
    void SetState(std::uint8_t state);
    void SetFault(std::uint8_t fault);
    // Bytes 6.. of a mode-1 (tarring) or mode-4 (status bytes) answer.
    void SetRaw(int mode, std::vector<std::uint8_t> bytes);
    // Power comes back: display mode as at power-on, no log-in, no test, the motor stands.
    void Restart();
    // Another controller's access codes (the first station replaced by another).
    void SetCodes(std::uint16_t code1, std::uint16_t code2);

    std::uint8_t DisplayMode() const;
    std::uint8_t State() const; // byte 0 of the parameters: bit 0 the motor runs
    std::optional<std::uint16_t> Setpoint(int number) const;
    std::uint8_t LoginLevel() const; // 0 none, 2 first code, 3 second code
    bool TestRunning() const;
    // Starts received in the tarring mode (mode 1).
    int TarringStarts() const;

private:
    std::vector<std::uint8_t> ParameterData() const;
    std::vector<std::uint8_t> SetpointData() const;
    std::uint32_t ParamValue(int mode, int numbPar) const;
    std::vector<std::uint8_t> ChangeSetpoint(std::uint8_t number, std::uint16_t value);
    // Set point 49 (time), 50 (day and month) or 51 (year).
    void SetClock(int number, std::uint16_t value);
    std::vector<std::uint8_t> Motor(std::uint8_t code, std::uint8_t param);
    std::vector<std::uint8_t> Ack(std::uint8_t status) const;
    bool NewLayout() const { return options_.version == 0 || options_.version >= 104; }

    const panel::MekTables tables_;
    SimControllerOptions options_;
    mutable std::mutex m_;
    std::map<std::pair<int, int>, std::uint32_t> params_;
    int tarringStarts_ = 0;
    std::map<int, std::uint16_t> setpoints_;
    std::map<int, std::vector<std::uint8_t>> raw_;
    std::uint8_t date_[4] = {5, 3, 0x07, 0xE8}; // 05.03.2024
    std::uint8_t time_[2] = {14, 7};
    std::uint8_t state_ = 0;
    std::uint8_t fault_ = 0;
    std::uint8_t login_ = 0;
    bool testing_ = false;
};

// Mek's description tables from a file; throws, in English, when they cannot be read.
panel::MekTables MekTablesFrom(const std::filesystem::path& file);
// Those the build wrote (build/bin/Tables/mek.db, found through SL_BIN_DIR).
panel::MekTables ShippedMekTables();

} // namespace testsupport
