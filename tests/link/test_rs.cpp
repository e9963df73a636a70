/*
 * Drives the serial port class TRS over a pseudo-terminal that a temporary port map publishes as
 * COM5, and checks timing arithmetic, data transfer, modem-line switching, events and failures.
 * Bytes written to the far end wake the port's event thread, which hands its event to a
 * dispatcher; the handlers run when the test pumps that dispatcher. Tests that must see input
 * without delivering events poll the queue count instead of pumping. Settings such as the speed,
 * the RTS level and the data bits have to be in place before Open to reach the line.
 */
#include "link/Mkctimer.h"
#include "link/Rs.h"
#include "tests/support/pty_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <numeric>

using namespace stationlink;
using namespace std::chrono_literals;
using testsupport::PortMap;
using testsupport::PtyPort;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Records one call of the fatal handler, so a test can check the reason text and whether a system
// error number came with it.
struct FatalCall {
    std::string reason;
    int sysError;
};

// The time is kept along with the level so that the gap between two changes can be measured.
struct RtsChange {
    bool on;
    std::chrono::steady_clock::time_point at;
};

// A TRS on "COM5" of a temporary port map, events pumped by the test.
struct RsFixture : ::testing::Test {
    // The order of these members matters: pty registers itself in map, and rs hands events to
    // pump. Since rs is declared after them, it is destroyed first, while its device and
    // dispatcher still exist.
    PortMap map;
    PtyPort pty{map, 5};
    EventPump pump;
    TRS rs;
    std::vector<FatalCall> fatals;
    std::vector<RtsChange> rts;

    RsFixture() {
        rs.DeviceName = "COM5";
        // The character time stays 0 until a speed is set, even though 9600 is already the
        // default, so the explicit call is needed for the RTS timing.
        rs.SetBaudRate(9600);
        rs.SetDispatcher(pump.Dispatcher());
        // Without a handler a fatal error ends the process with exit code 1, which would take the
        // whole test run down.
        rs.SetFatalHandler([this](std::string_view reason, int err) {
            fatals.push_back({std::string(reason), err});
        });
    }

    void recordRts() {
        // A pty refuses modem-line calls, so the hook takes their place and reports success. The
        // level changes can then be observed without real hardware.
        rs.SetRtsHook([this](bool on) {
            rts.push_back({on, std::chrono::steady_clock::now()});
            return true;
        });
    }

    // Pumps events, reading whatever OnRxChar announces, until `count` bytes came.
    Bytes receive(std::size_t count) {
        Bytes got;
        // The handler refers to the local buffer, so it is taken off again before returning; an
        // event pumped later would otherwise write into a dead object. After two seconds whatever
        // has come is returned, and the caller's comparison fails on the shorter result.
        rs.OnRxChar = [&](TRS& sender, int waiting) {
            Bytes buf(static_cast<std::size_t>(waiting));
            int n = sender.Read(buf.data(), waiting);
            if (n > 0)
                got.insert(got.end(), buf.begin(), buf.begin() + n);
        };
        pump.PumpUntil([&] { return got.size() >= count; }, 2000);
        rs.OnRxChar = nullptr;
        return got;
    }
};

Bytes allByteValues() {
    Bytes v(256);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

} // namespace

TEST(RsTiming, CharacterTimeAndWriteTimeouts) {
    TRS rs;
    EXPECT_EQ(rs.BaudRate(), 9600);
    EXPECT_EQ(rs.CharTime(), 0); // until the speed is first set
    struct Case {
        int baud, count, charTime;
        WriteTimeouts expected;
    } cases[] = {
        {9600, 7, 1041, {7, 8}},       {115200, 11, 86, {0, 0}}, {115200, 12, 86, {1, 1}},
        {9600, 100, 1041, {104, 130}}, {9600, 0, 1041, {0, 0}},
    };
    for (const Case& c : cases) {
        rs.SetBaudRate(c.baud);
        EXPECT_EQ(rs.CharTime(), c.charTime);
        EXPECT_EQ(WriteTimeoutsFor(rs.CharTime(), c.count), c.expected)
            << c.baud << " baud, " << c.count << " bytes";
    }
}

TEST(RsTiming, MkcTimerCountsMicrosecondsOnlyWhileRunning) {
    TMkcTimer timer;
    EXPECT_EQ(timer.Elapsed(), 0);
    timer.Start(true);
    // The reference time is taken after the timer starts, so the timer can't show less than the 2
    // ms spun here. The wide upper bound tolerates a busy machine but still catches a wrong unit.
    auto before = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - before < 2ms) {
    }
    std::int64_t us = timer.Elapsed();
    EXPECT_GE(us, 2000);
    EXPECT_LT(us, 2'000'000);
    timer.Start(false);
    EXPECT_EQ(timer.Elapsed(), 0);
}

TEST_F(RsFixture, ExchangesFramesWithAPeer) {
    rs.Open();
    ASSERT_TRUE(rs.Enabled());
    const Bytes request{0x36, 0x00, 0x02, 0x01, 0x00, 0xAB, 0xCD};
    EXPECT_EQ(rs.Write(request.data(), static_cast<int>(request.size())), 7);
    EXPECT_EQ(pty.read(request.size(), 2s), request);

    const Bytes answer{0x36, 0x00, 0x03, 0x0B, 0x01, 0x02, 0x11, 0x22};
    pty.write(answer);
    EXPECT_EQ(receive(answer.size()), answer);

    // The link's view of the port.
    LinkPort& port = rs;
    EXPECT_TRUE(port.Write(request));
    EXPECT_EQ(pty.read(request.size(), 2s), request);
    EXPECT_TRUE(fatals.empty());
}

TEST_F(RsFixture, EveryByteValuePassesBothWays) {
    rs.Open();
    // The 256 values include those a terminal normally acts on, such as carriage return, Ctrl-C
    // and XON/XOFF. They arrive unchanged only if the port is in raw mode.
    const Bytes all = allByteValues();
    EXPECT_EQ(rs.Write(all.data(), 256), 256);
    EXPECT_EQ(pty.read(all.size(), 2s), all);
    pty.write(all);
    EXPECT_EQ(receive(all.size()), all);
}

TEST_F(RsFixture, PurgeDropsPendingInput) {
    rs.Open();
    pty.write({1, 2, 3});
    // The purge must wait until all three bytes are queued; one that came later would survive it
    // and spoil the check.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rs.InQueCount() == 3; }));
    rs.Purge(true, false);
    EXPECT_EQ(rs.InQueCount(), 0);
    pty.write({4});
    EXPECT_EQ(receive(1), Bytes{4});
}

TEST_F(RsFixture, RtsFailureOnAPtyDoesNotAbort) {
    rs.Open(); // no hook: the real modem-line calls, which a pty refuses
    rs.SetRTSState(true);
    EXPECT_EQ(rs.Write(Bytes{9, 8}.data(), 2), 2);
    EXPECT_EQ(pty.read(2, 2s), (Bytes{9, 8}));
    EXPECT_TRUE(fatals.empty());
    EXPECT_TRUE(rs.Enabled());
}

TEST_F(RsFixture, RtsHoldsTheSendingLevelOneCharacterTimeAfterTheWrite) {
    recordRts();
    for (TSend level : {crHigh, crLow}) {
        SCOPED_TRACE(level == crHigh ? "crHigh" : "crLow");
        rts.clear();
        rs.RTSSEND = level;
        rs.Open();
        const bool sending = level == crHigh;
        ASSERT_EQ(rts.size(), 1u);
        // Opening sets the receiving level once, and a write then adds two changes: to the sending
        // level and back. That explains the counts of one and three.
        EXPECT_EQ(rts[0].on, !sending); // receiving after open
        EXPECT_EQ(rs.Write(Bytes{1, 2, 3}.data(), 3), 3);
        ASSERT_EQ(rts.size(), 3u);
        EXPECT_EQ(rts[1].on, sending);
        EXPECT_EQ(rts[2].on, !sending);
        // At 9600 the gap must be at least 1041 microseconds, so that the last character can leave
        // before the line turns round.
        EXPECT_GE(rts[2].at - rts[1].at, std::chrono::microseconds(rs.CharTime()));
        EXPECT_EQ(pty.read(3, 2s), (Bytes{1, 2, 3}));
        rs.Close();
    }
}

TEST_F(RsFixture, TxEmptyHandlerReplacesTheTurnAround) {
    recordRts();
    int txEmpty = 0;
    rs.OnTxEmpty = [&](TRS&) { ++txEmpty; };
    rs.Open();
    // Forgets the change made by Open, so the one left belongs to the write. With a handler
    // present the switch back is the handler's job, and this one just counts.
    rts.clear();
    rs.Write(Bytes{1}.data(), 1);
    EXPECT_EQ(txEmpty, 1);
    ASSERT_EQ(rts.size(), 1u);
    EXPECT_TRUE(rts[0].on); // left at the sending level
}

TEST_F(RsFixture, NewSpeedReachesTheLineOnlyAtReopen) {
    rs.Open();
    EXPECT_EQ(pty.baud(), 9600);
    rs.SetBaudRate(115200);
    EXPECT_EQ(pty.baud(), 9600);
    // The character time follows the new setting at once, although the open line still runs at the
    // old speed.
    EXPECT_EQ(rs.CharTime(), 86);
    rs.Close();
    rs.Open();
    EXPECT_EQ(pty.baud(), 115200);
    pty.write({0x4D});
    EXPECT_EQ(receive(1), Bytes{0x4D}); // the new event thread delivers
}

TEST_F(RsFixture, OpenOnAnOpenPortReopensAndReleasesTheLock) {
    rs.Open();
    rs.Open();
    EXPECT_TRUE(rs.Enabled());
    std::atomic<bool> locked = false;
    // The lock is tried from another thread because a recursive lock would let its own thread in
    // again and hide a missing release. If it is never freed, the thread is detached, since
    // joining it would hang the test.
    std::thread other([&] {
        rs.Lock();
        locked = true;
        rs.Unlock();
    });
    bool ok = testsupport::waitUntil([&] { return locked.load(); });
    if (ok)
        other.join();
    else
        other.detach();
    EXPECT_TRUE(ok);
    pty.write({5});
    EXPECT_EQ(receive(1), Bytes{5});
}

TEST_F(RsFixture, IsNetOpensWithSpaceParity) {
    rs.IsNET = true;
    rs.Open();
    EXPECT_EQ(rs.Parity, paSpace);
}

TEST_F(RsFixture, EventsGoOutInTheFixedOrder) {
    rs.Open();
    pty.write({1, 2});
    // The bytes are awaited without pumping, so the event thread's own announcement stays
    // undelivered and the calls recorded below come from the direct HandleCommEvent.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rs.InQueCount() == 2; }));
    std::vector<std::string> calls;
    auto note = [&](const char* name) { return [&calls, name](TRS&) { calls.push_back(name); }; };
    rs.OnBreak = note("break");
    rs.OnCts = note("cts");
    rs.OnDsr = note("dsr");
    rs.OnError = [&](TRS&, std::uint32_t mask) {
        calls.push_back("error " + std::to_string(mask));
    };
    rs.OnRing = note("ring");
    rs.OnRlsd = note("rlsd");
    rs.OnRxChar = [&](TRS&, int count) { calls.push_back("rx " + std::to_string(count)); };
    rs.OnRxFlag = note("rxflag");
    rs.OnTxEmpty = note("txempty");
    // The mask has nine bits set, one for each handler, and the order of the calls is fixed by the
    // code and not by the order in which the handlers were assigned.
    rs.HandleCommEvent(0x1FF);
    EXPECT_THAT(calls, ::testing::ElementsAre("break", "cts", "dsr", "error 0", "ring", "rlsd",
                                              "rx 2", "rxflag", "txempty"));
    calls.clear();
    rs.PurgeIn();
    rs.HandleCommEvent(EV_RXCHAR | EV_RING);
    EXPECT_THAT(calls, ::testing::ElementsAre("ring")); // no bytes, no OnRxChar
}

TEST_F(RsFixture, UnreadInputDoesNotRepeatTheEvent) {
    int events = 0;
    int lastCount = 0;
    rs.OnRxChar = [&](TRS&, int count) {
        ++events;
        lastCount = count;
    };
    rs.Open();
    pty.write({1, 2, 3});
    ASSERT_TRUE(pump.PumpUntil([&] { return events == 1; }, 2000));
    // Nothing is read: the thread waits for new bytes instead of announcing the old ones.
    pump.PumpUntil([] { return false; }, 100);
    EXPECT_EQ(events, 1);
    pty.write({4});
    ASSERT_TRUE(pump.PumpUntil([&] { return events == 2; }, 2000));
    // The count covers everything waiting, three unread bytes and the new one, and not just what
    // arrived since the last event.
    EXPECT_EQ(lastCount, 4);
}

TEST_F(RsFixture, CloseWhileAnEventWaitsForTheMainThread) {
    int events = 0;
    rs.OnRxChar = [&](TRS&, int) { ++events; };
    rs.Open();
    pty.write({1});
    ASSERT_TRUE(testsupport::waitUntil([&] { return rs.InQueCount() == 1; }));
    rs.Close(); // the thread sits in its hand-over; Close must not wait for the pump
    EXPECT_FALSE(rs.Enabled());
    // Pumping after Close gives the pending event its chance to run, which is what makes the zero
    // below meaningful.
    pump.PumpPending();
    EXPECT_EQ(events, 0); // a stale event never reaches a closed component
}

TEST_F(RsFixture, VanishedDeviceEndsWithReadError) {
    int events = 0;
    rs.OnRxChar = [&](TRS&, int) { ++events; };
    rs.Open();
    pty.closeMaster();
    ASSERT_TRUE(pump.PumpUntil([&] { return !fatals.empty(); }, 2000));
    EXPECT_EQ(fatals[0].reason, "Read error");
    EXPECT_NE(fatals[0].sysError, 0);
    // Reported once; the thread stopped waiting instead of spinning on the hang-up.
    pump.PumpUntil([] { return false; }, 100);
    EXPECT_EQ(fatals.size(), 1u);

    std::uint8_t buf[4];
    EXPECT_EQ(rs.Read(buf, 4), -1);
    EXPECT_EQ(fatals.back().reason, "Read error");
    // Once the device is gone, Read and Write each return -1 and also report their own fatal
    // error, unlike a write that merely runs out of time.
    EXPECT_EQ(rs.Write(buf, 4), -1);
    EXPECT_EQ(fatals.back().reason, "Write error");
    rs.Close();
}

TEST_F(RsFixture, WriteThatCannotCompleteInTimeGivesMinusOne) {
    rs.Open();
    rs.WriteTimeout = 50;
    Bytes big(1 << 20, 0x55); // more than the pty holds while nobody reads
    EXPECT_EQ(rs.Write(big.data(), static_cast<int>(big.size())), -1);
    // A timeout is an ordinary result: the caller gets -1, no fatal error is raised and the port
    // stays open for another try.
    EXPECT_TRUE(fatals.empty());
    EXPECT_TRUE(rs.Enabled());
}

TEST_F(RsFixture, OpenFailuresAreFatal) {
    std::ofstream(map.dir() / "plain") << "x";
    map.link("COM7", map.dir() / "plain");
    struct Case {
        const char* name;
        std::uint8_t databits;
        const char* reason;
    } cases[] = {
        {"COM9", 8, "Error accessing specified device"},
        {"COM7", 8, "Invalid device handle, access denied"},
        {"COM5", 9, "Error updating DataControlBlock"},
    };
    for (const Case& c : cases) {
        fatals.clear();
        rs.DeviceName = c.name;
        rs.Databits = c.databits;
        rs.Open();
        ASSERT_EQ(fatals.size(), 1u) << c.name;
        EXPECT_EQ(fatals[0].reason, c.reason);
        rs.Close();
    }
}

// With a handler for them, failures of Open are no longer fatal: the handler hears what went
// wrong and the port stays closed, a device that refuses its settings included.
TEST_F(RsFixture, OpenFailuresGoToTheirHandlerAndLeaveThePortClosed) {
    std::ofstream(map.dir() / "plain") << "x";
    map.link("COM7", map.dir() / "plain");
    // The null device is a character device and opens without trouble, yet it has no terminal
    // settings; it is reported with the same error as the plain file.
    map.link("COM8", "/dev/null");
    std::vector<platform::SerialError> heard;
    rs.SetOpenFailedHandler([&](platform::SerialError e, int) { heard.push_back(e); });
    struct Case {
        const char* name;
        std::uint8_t databits;
        platform::SerialError error;
    } cases[] = {
        {"COM9", 8, platform::SerialError::NotFound},
        {"COM7", 8, platform::SerialError::NotCharDevice},
        {"COM8", 8, platform::SerialError::NotCharDevice},
        {"COM5", 9, platform::SerialError::SetSettings},
    };
    for (const Case& c : cases) {
        heard.clear();
        rs.DeviceName = c.name;
        rs.Databits = c.databits;
        rs.Open();
        EXPECT_THAT(heard, ::testing::ElementsAre(c.error)) << c.name;
        EXPECT_FALSE(rs.Enabled()) << c.name;
    }
    EXPECT_TRUE(fatals.empty());
    heard.clear();
    rs.DeviceName = "COM5";
    rs.Databits = 8;
    // A run of failed opens must leave nothing behind that blocks a good one on the same object.
    rs.Open();
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(rs.Enabled());
}

TEST_F(RsFixture, ClosedPortIgnoresLineCalls) {
    recordRts();
    rs.SetRTSState(true);
    rs.PurgeIn();
    rs.PurgeOut();
    EXPECT_TRUE(rts.empty());
    // A count of -1 tells a closed port from an open one with nothing waiting, which gives 0.
    EXPECT_EQ(rs.InQueCount(), -1);
    EXPECT_EQ(rs.GetRsErr(), 0u);
    EXPECT_TRUE(fatals.empty());
}

TEST(RsFatal, DefaultRoutineExitsWithCodeOne) {
    PortMap map;
    // The block runs in a child process, so its exit does not end the tests, and the text is
    // matched against what the child writes to standard error. The TRS is built inside it without
    // a fatal handler, which leaves the default routine in force.
    EXPECT_EXIT(
        {
            TRS rs;
            rs.DeviceName = "COM9";
            rs.Open();
        },
        ::testing::ExitedWithCode(1), "Error accessing specified device");
}
