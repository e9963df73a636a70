// The simulated information block for trying the reader by hand: a pseudo-terminal linked as
// COMn into the port map, the road's memory behind it, every frame printed as it passes.
//   station_sim [COMn] [--describe FILE]
// --describe writes the station description that makes Info recognise the records.
#include "platform/serial_port.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/pty_port.h"
#include "tests/support/road_fixture.h"
#include "tests/support/sim_station.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::atomic<bool> stop{false};

void OnSignal(int) {
    stop = true;
}

int PortNumber(std::string_view name) {
    if (name.size() < 4 || name.substr(0, 3) != "COM")
        return 0;
    try {
        return std::stoi(std::string(name.substr(3)));
    } catch (const std::exception&) {
        return 0;
    }
}

// The port's link in the user's own port map, removed again at the end.
class UserLink {
public:
    UserLink(fs::path link, const fs::path& target) : link_(std::move(link)) {
        std::error_code ec;
        if (fs::symlink_status(link_, ec).type() != fs::file_type::not_found)
            throw std::runtime_error(link_.string() + " exists already");
        fs::create_directories(link_.parent_path());
        fs::create_symlink(target, link_);
    }
    ~UserLink() {
        std::error_code ec;
        fs::remove(link_, ec);
    }
    UserLink(const UserLink&) = delete;
    UserLink& operator=(const UserLink&) = delete;

private:
    fs::path link_;
};

void PrintNew(const testsupport::SimStation& station, std::size_t& shown) {
    const std::vector<testsupport::SimFrame> log = station.Log();
    for (; shown < log.size(); ++shown) {
        const testsupport::SimFrame& f = log[shown];
        std::printf("%s %d baud, %zu bytes\n", testsupport::Describe(f).c_str(), f.baud,
                    f.bytes.size());
    }
    std::fflush(stdout);
}

int Run(const std::string& port, const char* describe) {
    const int number = PortNumber(port);
    if (number < 1 || number > 256) {
        std::fprintf(stderr, "not a port name: %s\n", port.c_str());
        return 2;
    }
    if (describe) {
        testsupport::writeDescription(describe, testsupport::RoadDescription());
        std::printf("Station description written to %s\n", describe);
    }
    const fs::path userMap = platform::portMapDir(); // before the private map replaces it
    const testsupport::PortMap privateMap;
    const testsupport::PtyPort pty(privateMap, number);
    const UserLink link(userMap / pty.name(), pty.slavePath());
    const testsupport::RoadMemory memory = testsupport::MakeRoadMemory();
    testsupport::SimStation station(pty, {.devices = {testsupport::kRoadDevice}});
    station.SetBlocks(testsupport::kRoadDevice, 1, memory.blocks);
    std::printf("Information block (address %d) on %s = %s, %zu blocks of %zu records.\n"
                "Ctrl+C ends.\n",
                testsupport::kRoadDevice, (userMap / pty.name()).c_str(), pty.slavePath().c_str(),
                memory.blocks.size(), memory.records.size());
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::size_t shown = 0;
    while (!stop) {
        PrintNew(station, shown);
        std::this_thread::sleep_for(100ms);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string port = "COM9";
    const char* describe = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--describe" && i + 1 < argc)
            describe = argv[++i];
        else
            port = arg;
    }
    try {
        return Run(port, describe);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "station_sim: %s\n", e.what());
        return 1;
    }
}
