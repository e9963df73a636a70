// Mek with its panel open, against the simulated station controller on a pseudo-terminal.
//
// The real `mek` program runs as a child process (offscreen) from a temporary program folder
// holding copies of it, the port library and the description tables. Once the panel has
// logged in, learned the controller's version and gone back to mode 0, the bench watches for
// a while:
// - idle: the program's CPU time (user + system) over that span, in percent of one core;
// - exchange: the time from one request to the next against the time the line needs at
//   9600 baud for the request (with its padding byte) and the answer, 10 bits a byte. The
//   controller answers at once. The poll period of the connection window (600 ms) sets the
//   pace, so the figure against it is printed too.
#include "platform/paths.h"
#include "tests/support/child_program.h"
#include "tests/support/pty_port.h"
#include "tests/support/sim_controller.h"
#include "tests/support/sim_station.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::SimDirection;
using testsupport::SimFrame;

namespace {

constexpr auto kWatch = 12s;
constexpr double kCpuGoal = 5.0; // percent of one core
constexpr double kLineGoal = 0.9;
constexpr int kBaud = 9600;
constexpr int kBitsPerByte = 10;
constexpr std::size_t kPadding = 1; // `increase` in MEK.INI
constexpr double kPollPeriodMs = 600;

// The handshake is over: set point 45 went back to 0 and a request followed it.
bool BackInModeZero(const std::vector<SimFrame>& log) {
    bool modeZero = false;
    for (const SimFrame& f : log) {
        if (f.direction != SimDirection::Request)
            continue;
        if (f.Code() == 0x90 && f.bytes.size() > 6 && f.bytes[4] == 45 && f.bytes[6] == 0)
            modeZero = true;
        else if (modeZero && f.Code() == 0x94)
            return true;
    }
    return false;
}

struct Folder {
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "bench_panel.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        root = pattern;
        for (const char* sub : {"prog", "prog/Tables", "work", "drive", "run"})
            fs::create_directories(root / sub);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};

} // namespace

int main() {
    const fs::path bin = platform::currentProgramPath().parent_path();
    Folder folder;
    const fs::path& root = folder.root;
    fs::copy_file(bin / "mek", root / "prog" / "mek");
    fs::copy_file(bin / "libkvint.so", root / "prog" / "libkvint.so");
    fs::copy_file(bin / "Tables" / "mek.db", root / "prog" / "Tables" / "mek.db");
    std::ofstream(root / "prog" / "MEK.INI") << "[port]\r\nname=COM9\r\nincrease=1\r\n";
    ::setenv("SL_BIN_DIR", bin.c_str(), 1);

    testsupport::PortMap map;
    testsupport::PtyPort pty(map, 9);
    auto controller = std::make_shared<testsupport::SimController>(testsupport::ShippedMekTables());
    testsupport::SimStation station(pty, {.devices = {54}, .controller = controller});
    testsupport::ChildProgram mek(root / "prog" / "mek", root / "work",
                                  {"QT_QPA_PLATFORM=offscreen",
                                   "STATIONLOG_DRIVE=" + (root / "drive").string(),
                                   "XDG_RUNTIME_DIR=" + (root / "run").string(),
                                   "STATIONLOG_MESSAGE_LOG=" + (root / "messages.log").string()});
    if (!station.WaitFor(BackInModeZero, 30s)) {
        std::fprintf(stderr, "the panel did not come up\n");
        return 1;
    }

    station.ClearLog();
    const auto cpu0 = mek.CpuTime();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(kWatch);
    const auto cpu1 = mek.CpuTime();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!cpu0 || !cpu1) {
        std::fprintf(stderr, "mek ended\n");
        return 1;
    }
    const double cpuPercent = std::chrono::duration<double>(*cpu1 - *cpu0).count() / wall * 100;

    std::vector<Clock::time_point> sent;
    std::size_t requestBytes = 0;
    std::size_t answerBytes = 0;
    for (const SimFrame& f : station.Log()) {
        if (f.direction == SimDirection::Request) {
            sent.push_back(f.at);
            requestBytes = f.bytes.size() + kPadding;
        } else {
            answerBytes = f.bytes.size();
        }
    }
    mek.Terminate();
    if (sent.size() < 3) {
        std::fprintf(stderr, "too few requests: %zu\n", sent.size());
        return 1;
    }
    const double cycleMs =
        std::chrono::duration<double, std::milli>(sent.back() - sent.front()).count() /
        static_cast<double>(sent.size() - 1);
    const double lineMs =
        static_cast<double>((requestBytes + answerBytes) * kBitsPerByte) * 1000.0 / kBaud;

    std::printf("idle: mek used %.2f %% of one core over %.1f s with the panel open (goal < "
                "%.0f %%): %s\n",
                cpuPercent, wall, kCpuGoal, cpuPercent < kCpuGoal ? "met" : "MISSED");
    std::printf("exchange: %zu requests, one every %.1f ms; request %zu bytes, answer %zu bytes\n",
                sent.size(), cycleMs, requestBytes, answerBytes);
    std::printf("line at %d baud: one exchange every %.1f ms; ratio %.3f (goal >= %.2f): %s\n",
                kBaud, lineMs, lineMs / cycleMs, kLineGoal,
                lineMs / cycleMs >= kLineGoal ? "met" : "MISSED");
    std::printf("poll period %.0f ms: ratio %.3f\n", kPollPeriodMs, kPollPeriodMs / cycleMs);
    return 0;
}
