#pragma once
// Pseudo-terminals standing in for serial ports: a temporary port map (STATIONLOG_PORTS) with
// links "COMn" to pty slaves, and the master side for the simulated device.
#include "tests/support/temp_dir.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace testsupport {

// A unique temporary folder set as STATIONLOG_PORTS while it lives; the old value comes back
// and the folder is removed at the end.
class PortMap {
public:
    PortMap();
    ~PortMap();
    PortMap(const PortMap&) = delete;
    PortMap& operator=(const PortMap&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    // Makes "name" in the map a symbolic link to target (replacing an earlier one).
    void link(const std::string& name, const std::filesystem::path& target) const;

private:
    std::filesystem::path dir_;
    std::optional<ScopedEnv> env_; // the port map's variable while it lives
};

// One pty pair. The slave is raw from the start, so bytes written before the program opens
// the port are neither echoed nor translated; the helper keeps its own slave descriptor open
// so that the master stays usable while the program closes and reopens the port.
class PtyPort {
public:
    // A pair linked as "COM<number>" into `map`.
    PtyPort(const PortMap& map, int number);
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    const std::string& name() const { return name_; } // "COM5"
    const std::string& slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }
    // Line speed the program set on the port (standard speeds), -1 when unknown.
    int baud() const;

    // Device side. write() sends everything or fails the test.
    void write(std::span<const std::uint8_t> bytes) const;
    void write(std::initializer_list<std::uint8_t> bytes) const;
    // Reads until `count` bytes came or the deadline passed; returns what came.
    std::vector<std::uint8_t> read(std::size_t count, std::chrono::milliseconds deadline) const;
    // Everything that arrives until `quiet` passes without a byte.
    std::vector<std::uint8_t> readUntilQuiet(std::chrono::milliseconds quiet) const;
    // Simulates a device that vanishes: the program's side sees a hang-up.
    void closeMaster();
    void closeSlave();

private:
    std::string name_;
    std::string slavePath_;
    int master_ = -1;
    int slave_ = -1;
};

// Polls `condition` until it holds or the deadline passes; true when it held.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = std::chrono::milliseconds(2000));

} // namespace testsupport
