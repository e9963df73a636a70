// The connection state machine on a real port: a pseudo-terminal with the simulated station on
// its far end, events pumped and the timer's ticks taken by the test, with a short poll period.
#include "link/Connect.h"
#include "link/Frame.h"
#include "link/Rs.h"
#include "tests/support/pty_link.h"
#include "tests/support/sim_station.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace stationlink;
using ::testing::ElementsAreArray;
using testsupport::SimDirection;
using testsupport::SimFrame;
using testsupport::SimStation;
using testsupport::SimStationOptions;
using testsupport::SimVerdict;
using testsupport::StationFault;

namespace {

ConnectRules QuickRules() {
    ConnectRules rules = MekConnectRules();
    rules.pollPeriodMs = 200;
    rules.restartDelayMs = 100;
    return rules;
}

// Mek's link objects on "COM5" of a temporary port map, with the station on the other side.
struct PtyRig : testsupport::PtyLink {
    explicit PtyRig(SimStationOptions options, std::uint8_t increase = 1)
        : PtyLink(QuickRules(), 5, increase), station(pty, std::move(options)) {
        core.StartConnect();
    }
    bool Visible() const override { return true; }
    void ShowStatus(std::string_view text) override { statuses.emplace_back(text); }
    void OpenDeviceWindow(WindowKind kind) override { opened.push_back(kind); }
    bool Linked() const { return link.Linked() && mek.formOpened; }

    SimStation station;
    std::vector<std::string> statuses;
    std::vector<WindowKind> opened;
};

struct Seen {
    int address;
    int code;
    SimVerdict verdict;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
    *os << s.address << ":" << s.code << ":" << static_cast<int>(s.verdict);
}

std::vector<Seen> RequestsSeen(const SimStation& station) {
    std::vector<Seen> out;
    for (const SimFrame& f : station.Requests())
        out.push_back({f.Address(), f.Code(), f.verdict});
    return out;
}

std::vector<Seen> SearchUntil(std::uint8_t address) {
    std::vector<Seen> out;
    for (std::uint8_t a : {54, 77, 154}) {
        if (a == address)
            break;
        out.insert(out.end(), 4, Seen{a, 0x88, SimVerdict::NoDevice});
    }
    out.push_back({address, 0x88, SimVerdict::Answered});
    return out;
}

} // namespace

TEST(MekLink, FindsTheDeviceAtEachAddress) {
    const struct {
        std::uint8_t address;
        WindowKind window;
    } cases[] = {{54, WindowKind::Panel}, {77, WindowKind::Download}, {154, WindowKind::Download}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        PtyRig rig({.devices = {c.address}});
        ASSERT_TRUE(rig.RunUntil([&] { return rig.Linked(); }));
        EXPECT_EQ(rig.link.deviceAddress, c.address);
        EXPECT_THAT(rig.opened, ElementsAreArray({c.window}));
        const std::vector<Seen> search = SearchUntil(c.address);
        std::vector<Seen> seen = RequestsSeen(rig.station);
        ASSERT_GE(seen.size(), search.size());
        seen.resize(search.size());
        EXPECT_EQ(seen, search);
        // The link goes on: the controller is asked for its current information.
        const int next = c.address == 54 ? 0x94 : 0x88;
        ASSERT_TRUE(rig.station.WaitFor([&](const std::vector<SimFrame>& log) {
            return log.back().direction == SimDirection::Answer && log.size() >= 4 &&
                   log[log.size() - 2].Code() == next;
        }));
        EXPECT_TRUE(rig.fatal.empty());
    }
}

TEST(MekLink, HalfDuplexEchoPaddingAndForeignBytesAreSkipped) {
    struct Case {
        const char* name;
        std::uint8_t increase;
        std::vector<StationFault> faults;
    } cases[] = {
        {"echo and padding byte", 1, {StationFault::Echo, StationFault::Padding}},
        {"echo and foreign bytes", 2, {StationFault::Echo, StationFault::ForeignBytes}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyRig rig({.devices = {77}}, c.increase);
        for (StationFault f : c.faults)
            rig.station.Inject(f);
        ASSERT_TRUE(rig.RunUntil([&] { return rig.Linked(); }));
        // The link stays up over further exchanges, each answer behind its echo.
        rig.RunUntil([&] { return rig.station.Requests().size() >= 12; });
        const std::vector<Seen> seen = RequestsSeen(rig.station);
        ASSERT_GE(seen.size(), 12u);
        for (std::size_t i = 8; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], (Seen{77, 0x88, SimVerdict::Answered}));
        EXPECT_TRUE(rig.Linked());
    }
}

// The request is asked again at the next tick of the poll timer, not a tick later; the link
// counts time in those ticks, however slow the machine.
TEST(MekLink, GarbledOrCutAnswerCostsOnePollPeriod) {
    for (StationFault fault : {StationFault::BadCrc, StationFault::CutLine}) {
        SCOPED_TRACE(static_cast<int>(fault));
        PtyRig rig({.devices = {54}});
        rig.station.Inject(fault, 1);
        ASSERT_TRUE(rig.RunUntil([&] { return rig.Linked(); }));
        const std::vector<SimFrame> requests = rig.station.Requests();
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(requests[0].verdict, SimVerdict::Answered); // spoilt on the way
        EXPECT_EQ(RequestsSeen(rig.station)[1], (Seen{54, 0x88, SimVerdict::Answered}));
        ASSERT_GE(rig.requestTicks.size(), 2u);
        EXPECT_EQ(rig.requestTicks[1] - rig.requestTicks[0], 1);
    }
}

TEST(MekLink, LostLinkAtHighSpeedSearchesAgainAt9600) {
    PtyRig rig({.devices = {154}});
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Linked(); }));
    // The download window's part: ask for 115200 baud and switch once it is acknowledged.
    rig.queue.Add(10, 4, 11, 0);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.station.Baud() == 115200; }));
    rig.rs.Close();
    rig.rs.SetBaudRate(115200);
    rig.rs.Open();
    ASSERT_TRUE(rig.RunUntil([&] {
        const std::vector<SimFrame> log = rig.station.Log();
        return log.back().direction == SimDirection::Answer && log.back().baud == 115200;
    }));

    rig.station.Inject(StationFault::Silence);
    rig.station.ClearLog();
    ASSERT_TRUE(rig.RunUntil([&] { return !rig.link.Linked(); }));
    EXPECT_EQ(rig.rs.BaudRate(), 9600);
    EXPECT_EQ(rig.pty.baud(), 9600);
    rig.station.ClearFaults();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Linked(); }));
    EXPECT_EQ(rig.link.deviceAddress, 154);

    // Silenced at 115200, then heard only as noise until the station fell back to 9600.
    std::vector<SimVerdict> verdicts;
    for (const SimFrame& f : rig.station.Requests())
        if (verdicts.empty() || verdicts.back() != f.verdict)
            verdicts.push_back(f.verdict);
    EXPECT_THAT(verdicts, ::testing::IsSupersetOf({SimVerdict::Silenced, SimVerdict::WrongSpeed,
                                                   SimVerdict::Answered}));
    EXPECT_EQ(verdicts.back(), SimVerdict::Answered);
    EXPECT_EQ(rig.station.Requests().back().baud, 9600);
}
