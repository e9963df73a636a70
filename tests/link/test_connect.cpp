// The connection state machine driven by a clock the test holds: every timer tick and every
// received chunk is followed by an idle pass, as the window's event loop does.
#include "link/Connect.h"
#include "link/Frame.h"
#include "link/Rs.h"
#include "tests/support/link_fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

using namespace stationlink;
using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;

namespace {

using FakePort = testsupport::FakeConnectPort;

// A device window that also counts the losses of its link.
struct FakeWindow : testsupport::FakeWindow {
    using testsupport::FakeWindow::FakeWindow;
    void LinkLost() override { ++losses; }
    int losses = 0;
};

class FakeHost : public ConnectHost {
public:
    explicit FakeHost(LinkState& link) : link_(link) {}
    bool Visible() const override { return visible; }
    void ShowStatus(std::string_view text) override { statuses.emplace_back(text); }
    void HideWindow() override { visible = false; }
    void OpenDeviceWindow(WindowKind kind) override {
        opened.push_back(kind);
        window = std::make_unique<FakeWindow>(kind);
        link_.window = window.get();
    }
    void CloseMainWindow() override { ++closed; }
    void SpeedRestored() override { ++speedRestored; }
    void LinkRestarted() override { ++restarted; }

    bool visible = true;
    std::vector<std::string> statuses;
    std::vector<WindowKind> opened;
    std::unique_ptr<FakeWindow> window;
    int closed = 0;
    int speedRestored = 0;
    int restarted = 0;

private:
    LinkState& link_;
};

Bytes DeviceRequest(std::uint8_t address) {
    return BuildFrame(address, 0x88, {}, 1);
}

Bytes Ack(std::uint8_t address, std::uint8_t status = 0) {
    const Bytes data{status};
    return BuildFrame(address, 0x0B, data);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One program's link objects around the state machine, started as the window starts them.
struct Rig {
    explicit Rig(std::uint8_t increase = 1, ConnectRules rules = MekConnectRules(),
                 Dictionary dictionary = MekDictionary(), LinkRules linkRules = MekRules())
        : core(link, queue, port, timer, host, std::move(rules)),
          mek(link, queue, core.RequestPort(), std::make_unique<tParam>(std::move(dictionary)), 0,
              increase, std::move(linkRules)) {
        port.clock = &now;
        core.Attach(&mek);
        core.StartConnect();
        core.ConnectAppIdle();
    }

    // Lets `ms` pass: each tick that falls due runs, followed by an idle pass.
    void Advance(std::int64_t ms) {
        const std::int64_t until = now + ms;
        for (auto due = timer.NextTick(); due && *due <= until; due = timer.NextTick()) {
            now = *due;
            timer.TakeTick();
            core.TimerConnectTimer();
            core.ConnectAppIdle();
        }
        now = until;
    }
    void Receive(const Bytes& bytes) {
        port.Arrive(bytes);
        core.rs485RxChar();
        core.ConnectAppIdle();
    }
    // Runs until the next request is written; its time.
    std::int64_t NextRequest() {
        const std::size_t before = port.written.size();
        for (int i = 0; i < 100 && port.written.size() == before; ++i)
            Advance(50);
        return port.writeTimes.back();
    }

    std::int64_t now = 0;
    LinkState link;
    tCollectionCmd queue{link};
    FakePort port;
    ManualTimer timer{[this] { return now; }};
    FakeHost host{link};
    ConnectCore core;
    tMEK mek;
};

// Links the rig to `address` and lets the window open.
void LinkTo(Rig& rig, std::uint8_t address) {
    rig.Advance(1000);
    while (rig.port.written.back()[0] != address)
        rig.NextRequest();
    rig.Receive(Ack(address));
    rig.Advance(600);
}

} // namespace

TEST(ConnectSearch, FirstRequestAfterOneSecondThenEveryAddressFourTimes) {
    Rig rig;
    rig.Advance(999);
    EXPECT_TRUE(rig.port.written.empty());
    rig.Advance(1);
    ASSERT_EQ(rig.port.written.size(), 1u);
    // 36 00 01 88 3D 39 and the one zero byte of `increase`.
    EXPECT_EQ(rig.port.written[0], (Bytes{0x36, 0x00, 0x01, 0x88, 0x3D, 0x39, 0x00}));

    rig.Advance(600 * 12);
    ASSERT_EQ(rig.port.written.size(), 13u);
    std::vector<int> addresses;
    for (const Bytes& w : rig.port.written)
        addresses.push_back(w[0]);
    EXPECT_THAT(addresses, ElementsAre(54, 54, 54, 54, 77, 77, 77, 77, 154, 154, 154, 154, 54));
    for (std::size_t i = 0; i < rig.port.writeTimes.size(); ++i)
        EXPECT_EQ(rig.port.writeTimes[i], 1000 + 600 * static_cast<std::int64_t>(i));
    // "Попытка № ... " with 2, 1 and 0 for each address.
    ASSERT_GE(rig.host.statuses.size(), 3u);
    EXPECT_THAT(std::vector(rig.host.statuses.begin(), rig.host.statuses.begin() + 3),
                ElementsAre("Попытка № ... 2", "Попытка № ... 1", "Попытка № ... 0"));
    EXPECT_EQ(rig.host.statuses.size(), 9u);
}

TEST(ConnectSearch, AttemptsAreNotShownWhileTheWindowIsHidden) {
    Rig rig;
    rig.host.visible = false;
    rig.Advance(1000 + 600 * 4);
    EXPECT_EQ(rig.port.written.size(), 5u);
    EXPECT_TRUE(rig.host.statuses.empty());
}

TEST(ConnectSearch, AcknowledgedAddressOpensItsWindowAtTheNextTick) {
    struct Case {
        std::uint8_t polled;
        std::uint8_t answering;
        WindowKind window;
    } cases[] = {
        {54, 54, WindowKind::Panel},
        {77, 77, WindowKind::Download},
        {154, 154, WindowKind::Download},
        // An acknowledgement from another address links to that address.
        {54, 154, WindowKind::Download},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answering);
        Rig rig;
        rig.Advance(1000);
        while (rig.port.written.back()[0] != c.polled)
            rig.NextRequest();
        const std::int64_t sent = rig.now;
        rig.Receive(Ack(c.answering));
        EXPECT_EQ(rig.link.state, kAnswerDone);
        EXPECT_TRUE(rig.link.Linked());
        EXPECT_EQ(rig.link.deviceAddress, c.answering);
        EXPECT_TRUE(rig.host.opened.empty());
        rig.Advance(sent + 600 - rig.now);
        EXPECT_THAT(rig.host.opened, ElementsAre(c.window));
        EXPECT_FALSE(rig.host.visible);
        EXPECT_EQ(rig.mek.formOpened, 1);
        // The next request follows at once, to the linked device.
        EXPECT_EQ(rig.port.writeTimes.back(), sent + 600);
        EXPECT_EQ(rig.port.written.back()[0], c.answering);
        // Staying linked opens nothing more.
        rig.Receive(Ack(c.answering));
        rig.Advance(600);
        EXPECT_EQ(rig.host.opened.size(), 1u);
    }
}

TEST(ConnectSearch, LinkedAddressOutsideTheTableOpensNothing) {
    Rig rig;
    rig.Advance(1000);
    const Bytes request = rig.port.written.back();
    // Behind the echo no polled address within `increase` + 1 bytes: the frame is taken
    // as it stands, whatever its address.
    rig.Receive(Cat({Bytes(request.begin(), request.begin() + 6), Bytes{0x11, 0x22}, Ack(99)}));
    rig.Advance(600);
    EXPECT_EQ(rig.link.deviceAddress, 99);
    EXPECT_TRUE(rig.host.opened.empty());
    EXPECT_FALSE(rig.host.visible);
}

TEST(ConnectLink, LostLinkRestartsAtFirstAddressAt9600InTheSameTick) {
    Rig rig;
    rig.port.baud = 115200;
    LinkTo(rig, 154);
    FakeWindow& window = *rig.host.window;
    rig.queue.Add(3, 1, 14, 0);
    rig.queue.Add(3, 1, 14, 0);
    const std::size_t before = rig.port.written.size();
    const std::int64_t lastSent = rig.port.writeTimes.back();
    rig.Advance(600 * 4);
    ASSERT_EQ(rig.port.written.size(), before + 4);
    // Three repeats to 154, then the search starts again at 54 in the tick that gave up.
    EXPECT_EQ(rig.port.written[before + 2][0], 154);
    EXPECT_EQ(rig.port.written[before + 3], DeviceRequest(54));
    EXPECT_EQ(rig.port.writeTimes[before + 3], lastSent + 600 * 4);
    EXPECT_EQ(rig.port.bauds.back(), 9600);
    EXPECT_EQ(window.error, "Нет ответа от внешнего устройства");
    EXPECT_EQ(window.answerCleared, 1);
    EXPECT_EQ(window.losses, 1);
    EXPECT_THAT(rig.port.ops, ::testing::IsSupersetOf({"close", "baud 9600", "open"}));
    EXPECT_EQ(rig.host.speedRestored, 1);
    EXPECT_EQ(rig.host.restarted, 2); // the start and the restart after the loss
    EXPECT_FALSE(rig.link.Linked());
    EXPECT_EQ(rig.mek.formOpened, 0);
    EXPECT_EQ(rig.core.AddressIndex(), 0);
    // Only the device request is left queued.
    ASSERT_EQ(rig.queue.Count(), 1u);
    EXPECT_EQ(rig.queue.GetCommand(0), 0);
    EXPECT_EQ(rig.queue.GetAnswer(0), 11);
}

// A request that went unanswered marks the link until a sound answer comes; the device window
// hears of the loss once, when the retries are used up.
TEST(ConnectLink, UnansweredRequestMarksTheLinkUntilTheNextAnswer) {
    Rig rig;
    LinkTo(rig, 77);
    FakeWindow& window = *rig.host.window;
    EXPECT_FALSE(rig.link.unanswered);
    rig.Advance(600);
    EXPECT_TRUE(rig.link.unanswered);
    rig.Receive(Ack(77));
    EXPECT_FALSE(rig.link.unanswered);
    rig.Advance(600); // the next request
    EXPECT_FALSE(rig.link.unanswered);
    rig.Advance(600 * 3); // and its three repeats
    EXPECT_TRUE(rig.link.unanswered);
    EXPECT_EQ(window.losses, 0);
    rig.Advance(600);
    EXPECT_EQ(window.losses, 1);
    EXPECT_FALSE(rig.link.Linked());
}

TEST(ConnectLink, LostLinkAt9600KeepsThePortOpen) {
    Rig rig;
    LinkTo(rig, 77);
    rig.port.ops.clear();
    rig.Advance(600 * 4);
    EXPECT_THAT(rig.port.ops, ::testing::Not(::testing::Contains("close")));
    EXPECT_EQ(rig.host.speedRestored, 0);
    EXPECT_EQ(rig.host.restarted, 2); // at 9600 baud as well
    EXPECT_EQ(rig.port.written.back(), DeviceRequest(54));
}

TEST(ConnectLink, AnswerWhileRestartingIsFollowedByTheDeviceRequest100msLater) {
    Rig rig; // restart pending: the first tick is still 1000 ms away
    rig.Advance(200);
    rig.Receive(Ack(77));
    EXPECT_EQ(rig.link.state, kAnswerDone);
    EXPECT_EQ(rig.mek.GetAddress(), 77);
    rig.Advance(99);
    EXPECT_TRUE(rig.port.written.empty());
    rig.Advance(1);
    ASSERT_EQ(rig.port.written.size(), 1u);
    EXPECT_EQ(rig.port.written[0], DeviceRequest(77));
    EXPECT_EQ(rig.port.writeTimes[0], 300);
}

TEST(ConnectLink, ClosedDeviceWindowEndsTheProgram) {
    // Closing while a request waits: the next tick marks the state, the idle pass closes.
    Rig rig;
    LinkTo(rig, 154);
    rig.host.window->modal = kModalClosed;
    rig.Advance(599);
    EXPECT_EQ(rig.host.closed, 0);
    rig.Advance(1);
    EXPECT_EQ(rig.host.closed, 1);
    EXPECT_FALSE(rig.timer.Enabled());
}

TEST(ConnectLink, TickInReadyStateRearmsAfterAStrayFragment) {
    Rig rig;
    LinkTo(rig, 77);
    rig.Receive(Ack(77));
    // The tick makes the link ready, and a lone address byte arrives before the idle pass.
    rig.now += 600;
    ASSERT_TRUE(rig.timer.TakeTick());
    rig.core.TimerConnectTimer();
    rig.port.Arrive({77});
    rig.core.rs485RxChar();
    const std::size_t before = rig.port.written.size();
    rig.core.ConnectAppIdle();
    EXPECT_EQ(rig.port.written.size(), before);
    rig.Advance(600);
    EXPECT_EQ(rig.port.written.size(), before + 1);
}

// A port that could not be opened takes no requests: the search waits, and goes on once the
// port is open.
TEST(ConnectLink, NothingIsWrittenWhileThePortIsClosed) {
    Rig rig;
    rig.port.open = false;
    rig.Advance(5000);
    EXPECT_TRUE(rig.port.written.empty());
    rig.port.open = true;
    rig.Advance(600);
    ASSERT_EQ(rig.port.written.size(), 1u);
    EXPECT_EQ(rig.port.written[0], DeviceRequest(54));
}

TEST(ConnectLink, LineErrorPurgesBothWays) {
    Rig rig;
    rig.port.ops.clear();
    rig.core.rs485Error(0);
    EXPECT_TRUE(rig.port.ops.empty());
    rig.core.rs485Error(CE_FRAME);
    EXPECT_THAT(rig.port.ops, ElementsAre("purge in", "purge out"));
}

// Frames cut from the byte stream after a request to 54 with `increase` 1.
TEST(ConnectReceive, FrameCutFromStream) {
    const Bytes request = DeviceRequest(54);
    const Bytes echo(request.begin(), request.end() - 1);
    const Bytes answer = Ack(54);
    struct Case {
        const char* name;
        std::vector<Bytes> chunks;
        Bytes taken;
    } cases[] = {
        {"plain answer", {answer}, answer},
        {"echo, padding, answer", {Cat({request, answer})}, answer},
        {"echo and answer in pieces",
         {{0x36, 0x00},
          {0x01, 0x88, 0x3D},
          {0x39, 0x00, 0x36},
          {0x00, 0x02, 0x0B, 0x00},
          {answer[5], answer[6]}},
         answer},
        {"echo, foreign byte, answer", {Cat({echo, Bytes{0x11}, answer})}, answer},
        {"answer, then trailing bytes", {Cat({answer, Bytes{0, 0, 0x36}})}, answer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.Advance(1000);
        ASSERT_EQ(rig.port.written.back(), request);
        rig.port.ops.clear();
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            EXPECT_NE(rig.link.state, kAnswerDone) << "chunk " << i;
            rig.port.Arrive(c.chunks[i]);
            rig.core.rs485RxChar();
        }
        EXPECT_EQ(rig.link.state, kFrameReceived);
        EXPECT_EQ(rig.link.frame, c.taken);
        EXPECT_EQ(rig.link.lastRequestCrc, 0);
        EXPECT_EQ(rig.port.Pending(), 0u); // the rest of the input is dropped
        EXPECT_EQ(rig.core.FillCount(), 0u);
        rig.core.ConnectAppIdle();
        EXPECT_TRUE(rig.link.Linked());
    }
}

TEST(ConnectReceive, ReceptionNotStartingWithAPolledAddressIsDropped) {
    Rig rig;
    rig.Advance(1000);
    rig.port.ops.clear();
    rig.port.Arrive(Cat({Bytes{0x55}, Ack(54)}));
    rig.core.rs485RxChar();
    EXPECT_EQ(rig.core.FillCount(), 0u);
    EXPECT_EQ(rig.port.Pending(), 0u);
    EXPECT_THAT(rig.port.ops, ElementsAre("purge in"));
    EXPECT_EQ(rig.link.state, kRequestSent);
    EXPECT_EQ(rig.mek.ready, 1);
}

TEST(ConnectReceive, ForeignByteScanWaitsForBytesItHasNotReceived) {
    // `increase` 5: up to five foreign bytes behind the echo.
    Rig rig(5);
    rig.Advance(1000);
    const Bytes request = rig.port.written.back();
    const Bytes echo(request.begin(), request.begin() + 6);
    // An unfinished reception leaves an address byte at position 10 of the buffer.
    rig.Receive({0x36, 0x00, 0x20, 1, 2, 3, 4, 5, 6, 7, 0x36, 0x00, 0x02});
    rig.Advance(600); // unanswered: the request is repeated and reception starts anew
    ASSERT_EQ(rig.port.written.back(), request);

    // Echo and four foreign bytes: position 10 has not been received yet.
    rig.Receive(Cat({echo, Bytes{0, 0, 0, 0}}));
    EXPECT_EQ(rig.link.state, kRequestSent);
    const Bytes answer = Ack(54);
    rig.port.Arrive(Cat({Bytes{0}, answer}));
    rig.core.rs485RxChar();
    EXPECT_EQ(rig.link.state, kFrameReceived);
    EXPECT_EQ(rig.link.frame, answer);
}

TEST(ConnectReceive, AnswerWithTheRequestsCrcIsNotAnEcho) {
    Rig rig;
    LinkTo(rig, 54);
    const Bytes request = rig.port.written.back();
    ASSERT_EQ(request, (Bytes{0x36, 0x00, 0x01, 0x94, 0xBD, 0x72, 0x00}));
    // Controller parameters whose first two bytes give the request's CRC.
    Bytes answer;
    for (unsigned v = 0; v < 0x10000; ++v) {
        Bytes data(99, 0);
        data[0] = static_cast<std::uint8_t>(v >> 8);
        data[1] = static_cast<std::uint8_t>(v);
        answer = BuildFrame(54, 0x64, data);
        if (ReadWord(answer, answer.size() - 2) == 0xBD72)
            break;
    }
    ASSERT_EQ(ReadWord(answer, answer.size() - 2), 0xBD72);
    rig.port.Arrive(answer);
    rig.core.rs485RxChar();
    EXPECT_EQ(rig.link.state, kFrameReceived);
    EXPECT_EQ(rig.link.frame, answer);
}

TEST(ConnectReceive, FullBufferTakesNothingMoreUntilTheNextRequest) {
    Rig rig;
    rig.Advance(1000);
    Bytes junk(700, 0x01);
    junk[0] = 0x36;
    junk[1] = 0x03; // N far beyond the buffer
    rig.port.Arrive(junk);
    rig.core.rs485RxChar();
    EXPECT_EQ(rig.core.FillCount(), 600u);
    EXPECT_EQ(rig.port.Pending(), 100u);
    rig.core.rs485RxChar();
    EXPECT_EQ(rig.core.FillCount(), 600u);
    EXPECT_EQ(rig.port.Pending(), 100u);
    rig.Advance(600); // unanswered: the request goes out again and reception starts anew
    EXPECT_EQ(rig.core.FillCount(), 0u);
    rig.Receive(Ack(54));
    EXPECT_TRUE(rig.link.Linked());
}

TEST(ConnectReceive, RequestKindBeforeInitialisationCountsAsEcho) {
    Rig rig; // restarting: not initialised until the first tick
    ASSERT_EQ(rig.mek.initialised, 0);
    const Bytes request = BuildFrame(54, 0x94, {});
    rig.port.Arrive(Cat({request, Ack(154)}));
    rig.core.rs485RxChar();
    EXPECT_EQ(rig.link.frame, Ack(154));
}

TEST(ConnectPlimo, OneAddressSlowerPollAndSixBytesBeforeASearch) {
    Rig rig(2, PlimoConnectRules(), PlimoDictionary(), PlimoRules());
    rig.Advance(1000);
    rig.Advance(1000 * 4);
    ASSERT_EQ(rig.port.written.size(), 5u);
    for (std::size_t i = 0; i < rig.port.written.size(); ++i) {
        EXPECT_EQ(rig.port.written[i][0], 154);
        EXPECT_EQ(rig.port.writeTimes[i], 1000 + 1000 * static_cast<std::int64_t>(i));
    }
    // A reception must start with 154; five bytes are not enough to look for a frame.
    rig.port.Arrive(Ack(54));
    rig.core.rs485RxChar();
    EXPECT_EQ(rig.core.FillCount(), 0u);
    const Bytes ack = Ack(154);
    rig.port.Arrive(Bytes(ack.begin(), ack.begin() + 5));
    rig.core.rs485RxChar();
    EXPECT_EQ(rig.core.ReadOffset(), 5u);
    rig.port.Arrive(Bytes(ack.begin() + 5, ack.end()));
    rig.core.rs485RxChar();
    EXPECT_EQ(rig.link.state, kFrameReceived);
    rig.core.ConnectAppIdle();
    rig.Advance(1000);
    EXPECT_THAT(rig.host.opened, ElementsAre(WindowKind::Download));
}
