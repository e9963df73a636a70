// The simulated station for trying the programs by hand: a pseudo-terminal linked as COMn into
// the port map, a device at its far end, every frame printed as it passes. The usage text below
// says what it does.
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/serial_port.h"
#include "platform/sha256.h"
#include "platform/single_instance.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/hand_station.h"
#include "tests/support/pty_port.h"
#include "tests/support/sim_controller.h"
#include "tests/support/sim_station.h"
#include "tests/support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::uint8_t kBlockAddress = 154;
constexpr std::uint8_t kControllerAddress = 54;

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

constexpr char kUsage[] =
    "Usage: station_sim [COMn] [--controller [--tables FILE]]\n"
    "       station_sim --describe FILE\n"
    "       station_sim --help\n"
    "\n"
    "A simulated station on a pseudo-terminal linked as COMn (COM9 unless named) into the port\n"
    "map; it prints every frame and runs until Ctrl+C, kill or a closed terminal ends it, which\n"
    "removes the link. A link that a simulator killed with -9 left behind is replaced.\n"
    "The station keeps time: it writes a record every 90 s, also while no simulator runs, and\n"
    "each run serves what it wrote up to then (a day of records at the first run). Its clock\n"
    "is the file station_sim-1234.clock beside the link; delete it to start anew. An erase\n"
    "of the information block empties its memory for this run and the later ones.\n"
    "  (no option)      the information block (address 154) with the parameter records of\n"
    "                   station 1234, for Plimo and Mek's download window\n"
    "  --controller     the station controller (address 54) for Mek's panel: display modes with\n"
    "                   changing readings, set points, the access codes 1111 and 2222 and three\n"
    "                   kinds of accumulated information\n"
    "  --tables FILE    Mek's description tables for --controller (default\n"
    "                   build/bin/Tables/mek.db)\n"
    "  --describe FILE  writes the station description that makes Info recognise the simulated\n"
    "                   records (info.cfg beside info) and ends; no station is started\n"
    "  --help           this text\n";

struct Options {
    std::string port = "COM9";
    std::optional<fs::path> describe;
    bool controller = false;
    std::optional<fs::path> tables;
    bool help = false;
};

// The options, or the complaint about the command line.
std::variant<Options, std::string> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool valued = arg == "--describe" || arg == "--tables";
        if (valued && i + 1 >= argc)
            return std::string(arg) + " needs a file name";
        if (arg == "--describe")
            options.describe = argv[++i];
        else if (arg == "--tables")
            options.tables = argv[++i];
        else if (arg == "--controller")
            options.controller = true;
        else if (arg == "--help" || arg == "-h")
            options.help = true;
        else if (arg.starts_with("-"))
            return "unknown option: " + std::string(arg);
        else if (PortNumber(arg) < 1 || PortNumber(arg) > 256)
            return "not a port name: " + std::string(arg);
        else
            options.port = arg;
    }
    return options;
}

// A link the simulator makes leads to a pseudo-terminal.
bool LeadsToPseudoTerminal(const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    return !ec && target.string().starts_with("/dev/pts/");
}

// Removes a link at `link` that a simulator left behind (killed, or its terminal closed): one
// leading to a pseudo-terminal that is gone, or, while `lockHeld` says that no simulator serves
// the link, to any pseudo-terminal (a freed one's number goes to the next terminal). Anything
// else there is the user's and refused.
void RemoveLeftBehind(const fs::path& link, bool lockHeld) {
    std::error_code ec;
    if (fs::symlink_status(link, ec).type() == fs::file_type::not_found)
        return;
    if (!LeadsToPseudoTerminal(link))
        throw std::runtime_error(link.string() +
                                 " exists already and is no simulator's link: remove it or name "
                                 "another port");
    const fs::path target = fs::read_symlink(link);
    if (!lockHeld && fs::exists(target, ec))
        throw std::runtime_error(link.string() + " exists already and leads to " + target.string() +
                                 ": remove it or name another port");
    std::printf("Replacing %s -> %s, which a simulator left behind.\n", link.c_str(),
                target.c_str());
    fs::remove(link);
}

// The port's link in the user's own port map, removed again at the end if it is still ours.
class UserLink {
public:
    UserLink(fs::path link, const fs::path& target, bool lockHeld)
        : link_(std::move(link)), target_(target) {
        RemoveLeftBehind(link_, lockHeld);
        fs::create_directories(link_.parent_path());
        fs::create_symlink(target_, link_);
    }
    ~UserLink() {
        std::error_code ec;
        if (fs::read_symlink(link_, ec) == target_)
            fs::remove(link_, ec);
    }
    UserLink(const UserLink&) = delete;
    UserLink& operator=(const UserLink&) = delete;

private:
    fs::path link_;
    fs::path target_;
};

// Held while a simulator serves `link`, so that a second one knows it and a later one knows a
// link left behind; named after the link's path, as port maps differ.
platform::SingleInstanceLock ServingLock(const fs::path& link) {
    const std::string path = fs::absolute(link).string();
    const std::string digest =
        platform::sha256Hex({reinterpret_cast<const std::uint8_t*>(path.data()), path.size()});
    return platform::SingleInstanceLock("station_sim-" + digest.substr(0, 16));
}

void PrintNew(const testsupport::SimStation& station, std::size_t& shown) {
    const std::vector<testsupport::SimFrame> log = station.Log();
    for (; shown < log.size(); ++shown) {
        const testsupport::SimFrame& f = log[shown];
        std::printf("%s %d baud, %zu bytes\n", testsupport::Describe(f).c_str(), f.baud,
                    f.bytes.size());
    }
    std::fflush(stdout);
}

// The station's clock: the machine's, or the one STATION_SIM_NOW sets ("YYYY-MM-DD
// HH:MM:SS.zzz") for tests that need two runs hours apart.
platform::DateTime Now() {
    if (const char* set = std::getenv("STATION_SIM_NOW"))
        if (std::optional<platform::DateTime> t = platform::DateTime::fromText(set))
            return *t;
    return platform::DateTime::now();
}

// What the station keeps between runs, in a file beside the link: the date of its first
// record, and when the information block's memory was last erased.
struct StationState {
    testsupport::HandClock clock;
    std::optional<platform::DateTime> erased;

    // The first step the information block's memory holds.
    std::int64_t BlockFrom() const { return erased ? clock.Steps(*erased) : 0; }
};

constexpr char kFirstKey[] = "first=";
constexpr char kErasedKey[] = "erased=";

std::optional<platform::DateTime> DateAfter(const std::string& text, std::string_view key) {
    const std::size_t at = text.find("\n" + std::string(key));
    if (at == std::string::npos)
        return std::nullopt;
    return platform::DateTime::fromText(text.substr(at + 1 + key.size(), 23));
}

void WriteState(const fs::path& file, const StationState& state) {
    std::string text = "; The clock of station_sim's station " +
                       std::to_string(testsupport::kHandStation) +
                       ": the date of its first record, and when its information block was "
                       "erased. Delete this file to start the station anew with a day of "
                       "records.\n" +
                       kFirstKey + state.clock.first.text() + "\n";
    if (state.erased)
        text += kErasedKey + state.erased->text() + "\n";
    testsupport::WriteText(file, text);
}

// The state in `file`; a missing or unreadable one starts the station anew, its first record a
// day before now.
StationState ReadState(const fs::path& file) {
    const std::string text = "\n" + testsupport::ReadText(file);
    if (std::optional<platform::DateTime> first = DateAfter(text, kFirstKey))
        return {{*first}, DateAfter(text, kErasedKey)};
    const StationState state{testsupport::HandClock::StartedAt(Now()), std::nullopt};
    WriteState(file, state);
    return state;
}

// Gives the station the memories its clock has written by now; false when they are as they
// were at `steps`.
bool FillMemories(testsupport::SimStation& station, std::uint8_t address, int kinds,
                  const StationState& state, std::int64_t& steps) {
    const std::int64_t now = state.clock.Steps(Now());
    if (now == steps)
        return false;
    steps = now;
    const std::int64_t from = address == kBlockAddress ? state.BlockFrom() : 0;
    for (std::uint8_t kind = 1; kind <= kinds; ++kind)
        station.SetBlocks(address, kind, testsupport::HandBlocks(kind, state.clock, steps, from));
    return true;
}

// The controller as the panel meets it, its motor running and its readings changing.
std::shared_ptr<testsupport::SimController> MakeController(const Options& options) {
    const fs::path tables = options.tables.value_or(
        platform::currentProgramPath().parent_path().parent_path() / "bin" / "Tables" / "mek.db");
    auto controller =
        std::make_shared<testsupport::SimController>(testsupport::MekTablesFrom(tables));
    controller->SetState(0x01);
    controller->SetSetpoint(42, testsupport::kHandPad);
    controller->SetSetpoint(43, testsupport::kHandWell);
    testsupport::AnimateController(*controller, 0, Now());
    return controller;
}

int Describe(const fs::path& file) {
    testsupport::writeDescription(file, testsupport::HandDescription());
    std::printf("Station description written to %s\n", file.c_str());
    return 0;
}

// The pseudo-terminal, linked into a private port map only for as long as it is being made, so
// that nothing of it is left in the temporary folder, whatever ends the simulator.
std::unique_ptr<testsupport::PtyPort> OpenPty(int number) {
    const testsupport::PortMap privateMap;
    return std::make_unique<testsupport::PtyPort>(privateMap, number);
}

int Run(const Options& options) {
    const int number = PortNumber(options.port);
    const std::shared_ptr<testsupport::SimController> controller =
        options.controller ? MakeController(options) : nullptr;
    const fs::path userMap = platform::portMapDir(); // before the private map replaces it
    const fs::path linkPath = userMap / ("COM" + std::to_string(number));
    const platform::SingleInstanceLock serving = ServingLock(linkPath);
    if (serving.heldElsewhere())
        throw std::runtime_error(linkPath.string() + " is served by another station_sim");
    const std::unique_ptr<testsupport::PtyPort> pty = OpenPty(number);
    const UserLink link(linkPath, pty->slavePath(), serving.acquired());
    const fs::path stateFile =
        userMap / ("station_sim-" + std::to_string(testsupport::kHandStation) + ".clock");
    StationState state = ReadState(stateFile);
    const std::uint8_t address = controller ? kControllerAddress : kBlockAddress;
    const int kinds = controller ? 3 : 1;
    std::atomic<bool> erased{false};
    testsupport::SimStation station(*pty, {.devices = {address},
                                           .controller = controller,
                                           .erased = [&](std::uint8_t) { erased = true; }});
    std::int64_t steps = -1;
    FillMemories(station, address, kinds, state, steps);
    if (controller)
        std::printf("Station controller (address %d) on %s = %s: display modes 0 to 6, set "
                    "points, access codes 1111 and 2222, three kinds of accumulated information "
                    "of station %d.\n",
                    address, linkPath.c_str(), pty->slavePath().c_str(), testsupport::kHandStation);
    else
        std::printf("Information block (address %d) on %s = %s: parameter records of station "
                    "%d.\n",
                    address, linkPath.c_str(), pty->slavePath().c_str(), testsupport::kHandStation);
    std::printf("The station has written %zu records since %s, one every %d s; its clock is "
                "kept in %s (delete it to start anew with a day of records).\n",
                testsupport::HandRecords(1, state.clock, steps).size(),
                platform::dateTimeToStr(state.clock.first).c_str(), testsupport::kHandStepSeconds,
                stateFile.c_str());
    std::printf("Ctrl+C ends.\n");
    std::size_t shown = 0;
    const auto started = std::chrono::steady_clock::now();
    while (!stop) {
        PrintNew(station, shown);
        if (erased.exchange(false)) {
            // The block holds only what is written from now on, also in later runs.
            state.erased = Now();
            WriteState(stateFile, state);
            steps = -1;
        }
        if (FillMemories(station, address, kinds, state, steps))
            std::printf("The memories as they stand at %s.\n",
                        platform::dateTimeToStr(Now()).c_str());
        if (controller) {
            const auto second = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::steady_clock::now() - started);
            testsupport::AnimateController(*controller, static_cast<int>(second.count()), Now());
        }
        std::this_thread::sleep_for(100ms);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::variant<Options, std::string> parsed = ParseOptions(argc, argv);
    if (const auto* complaint = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "station_sim: %s\n\n%s", complaint->c_str(), kUsage);
        return 2;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // A closed terminal ends the simulator as Ctrl+C does, its link removed.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, OnSignal);
    try {
        return options.describe ? Describe(*options.describe) : Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "station_sim: %s\n", e.what());
        return 1;
    }
}
