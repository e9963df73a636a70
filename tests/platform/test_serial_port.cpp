/*
 * Runs SerialPort against a pseudo-terminal in place of a real device. PortMap gives the terminal
 * a COM name, SerialPort opens it by that name, and PtyPort plays the far end of the line. A test
 * opens the port, configures it and then moves bytes between the two ends. Port names, line
 * settings and failed opens are checked without a terminal.
 */
#include "platform/serial_port.h"
#include "tests/support/pty_port.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::SerialError;
using platform::SerialPort;
using testsupport::PortMap;
using testsupport::PtyPort;

namespace {

// Counts from 0 to 255, so control characters that a terminal would normally interpret are among
// them.
std::vector<std::uint8_t> allByteValues() {
    std::vector<std::uint8_t> v(256);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

// Reads from the port until `count` bytes came or the deadline passed.
std::vector<std::uint8_t> readPort(SerialPort& port, std::size_t count) {
    std::vector<std::uint8_t> got;
    testsupport::waitUntil([&] {
        std::uint8_t buf[512];
        // Asks for no more than is still missing, so surplus bytes stay queued in the port. A read
        // of nothing is no error and simply leads to another try.
        auto r = port.read(std::span(buf, std::min(sizeof buf, count - got.size())));
        EXPECT_TRUE(r.ok()) << platform::describe(r);
        got.insert(got.end(), buf, buf + r.count);
        return got.size() >= count || !r.ok();
    });
    return got;
}

// The order of the members matters: pty is built from map, and destruction runs backwards, so the
// port goes first and the map last.
struct SerialFixture : ::testing::Test {
    PortMap map;
    PtyPort pty{map, 5};
    SerialPort port;

    void openConfigured(int baud = 9600) {
        ASSERT_TRUE(port.open("COM5").ok());
        platform::LineSettings s;
        s.baud = baud;
        ASSERT_TRUE(port.configure(s).ok());
    }
};

} // namespace

// A name found in the map gives the path of the link, not its target, whatever the case. Otherwise
// COMn becomes ttyS(n-1), so COM1 is ttyS0 and COM256 is ttyS255. Numbers outside 1 to 256 and
// leading zeros are refused.
TEST(PortMapping, NamesResolveThroughMapOrToTtyS) {
    PortMap map;
    map.link("COM3", "/dev/ttyUSB0");
    EXPECT_EQ(platform::portMapDir(), map.dir());
    EXPECT_EQ(platform::portDevicePath("COM3"), map.dir() / "COM3");
    EXPECT_EQ(platform::portDevicePath("com3"), map.dir() / "COM3");
    EXPECT_EQ(platform::portDevicePath("COM1"), fs::path("/dev/ttyS0"));
    EXPECT_EQ(platform::portDevicePath("COM256"), fs::path("/dev/ttyS255"));
    for (const char* bad : {"COM0", "COM257", "COM", "COM05", "LPT1", "COM1x", "/dev/ttyS0", ""})
        EXPECT_FALSE(platform::portDevicePath(bad).has_value()) << bad;
}

// One and a half stop bits go with 5 data bits, and two stop bits do not. The speed need not be a
// standard one, as 9650 shows, but zero is refused.
TEST(LineSettingsCheck, RefusesWhatAUartRefuses) {
    using platform::StopBits;
    struct Case {
        int baud, dataBits;
        StopBits stop;
        bool valid;
    } cases[] = {
        {9600, 8, StopBits::One, true},
        {115200, 7, StopBits::Two, true},
        {9650, 8, StopBits::One, true},
        {9600, 5, StopBits::OnePointFive, true},
        {9600, 8, StopBits::OnePointFive, false},
        {9600, 5, StopBits::Two, false},
        {9600, 9, StopBits::One, false},
        {9600, 4, StopBits::One, false},
        {0, 8, StopBits::One, false},
    };
    for (const Case& c : cases) {
        platform::LineSettings s;
        s.baud = c.baud;
        s.dataBits = c.dataBits;
        s.stopBits = c.stop;
        EXPECT_EQ(platform::lineSettingsValid(s), c.valid) << c.baud << " " << c.dataBits;
    }
}

TEST_F(SerialFixture, EveryByteValuePassesUnchangedBothWays) {
    openConfigured();
    const std::vector<std::uint8_t> all = allByteValues();

    pty.write(all);
    EXPECT_EQ(readPort(port, all.size()), all);

    std::size_t sent = 0;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // A write may take only part of the bytes, so each try goes on from what was already sent.
        auto r = port.write(std::span(all).subspan(sent));
        sent += r.count;
        return sent == all.size() || !r.ok();
    }));
    EXPECT_TRUE(port.drain().ok());
    EXPECT_EQ(pty.read(all.size(), 2s), all);
}

TEST_F(SerialFixture, PurgeDropsPendingInputAndQueueCountsFollow) {
    openConfigured();
    pty.write({1, 2, 3, 4});
    // The bytes must have arrived before the purge, or it would find nothing to drop and they
    // would turn up later.
    ASSERT_TRUE(testsupport::waitUntil([&] { return port.inputQueued() == 4; }));
    EXPECT_TRUE(port.purgeInput());
    EXPECT_EQ(port.inputQueued(), 0);
    std::uint8_t buf[8];
    auto r = port.read(buf);
    EXPECT_TRUE(r.ok());
    // An empty queue gives success with a count of zero, not an error.
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(port.waitReadable(0), platform::WaitResult::TimedOut);
    // Bytes the far end has not taken: none is left queued for sending after the purge.
    const std::uint8_t out[] = {5, 6, 7};
    ASSERT_EQ(port.write(out).count, 3u);
    EXPECT_TRUE(port.purgeOutput());
    EXPECT_EQ(port.outputQueued(), 0);
}

// A pseudo-terminal has no modem lines, so setting or reading them reports failure, while clearing
// a break succeeds.
TEST_F(SerialFixture, ModemLinesOnAPtyFailHarmlessly) {
    openConfigured();
    EXPECT_FALSE(port.setRts(true));
    EXPECT_FALSE(port.setRts(false));
    EXPECT_FALSE(port.setDtr(true));
    EXPECT_FALSE(port.modemLines().has_value());
    EXPECT_TRUE(port.clearBreak());
    // The port is still usable afterwards.
    pty.write({0x36});
    EXPECT_EQ(readPort(port, 1), std::vector<std::uint8_t>{0x36});
}

TEST_F(SerialFixture, ReopenAtANewSpeedAndRestoreOnClose) {
    openConfigured(9600);
    EXPECT_EQ(port.currentBaud(), 9600);
    platform::LineSettings odd;
    odd.baud = 9650;
    ASSERT_TRUE(port.configure(odd).ok()); // non-standard speeds are taken as well
    EXPECT_EQ(port.currentBaud(), 9650);
    port.close();
    EXPECT_FALSE(port.isOpen());
    // Opened without configure, so the speed read next is the one close put back, not 9650.
    ASSERT_TRUE(port.open("COM5").ok());
    EXPECT_EQ(port.currentBaud(), 9600); // the settings found at open came back
    port.close();

    openConfigured(115200);
    EXPECT_EQ(port.currentBaud(), 115200);
    pty.write({0x0d, 0x0a, 0x11, 0x13, 0x03}); // no CR/LF mapping, no XON/XOFF, no signals
    EXPECT_EQ(readPort(port, 5), (std::vector<std::uint8_t>{0x0d, 0x0a, 0x11, 0x13, 0x03}));
}

TEST_F(SerialFixture, SecondOpenIsRefusedAsAccessDenied) {
    openConfigured();
    SerialPort other;
    // The first port still holds the device, so a second object is refused even within the same
    // process.
    auto r = other.open("COM5");
    EXPECT_EQ(r.error, SerialError::AccessDenied);
    EXPECT_FALSE(other.isOpen());
    port.close();
    EXPECT_TRUE(other.open("COM5").ok()); // released at close
}

// The move hands over the open device with its settings: bytes arrive at the new object without
// another open, and the old one reports itself closed.
TEST_F(SerialFixture, MovedPortKeepsTheDevice) {
    openConfigured();
    SerialPort moved = std::move(port);
    EXPECT_FALSE(port.isOpen());
    ASSERT_TRUE(moved.isOpen());
    pty.write({7});
    EXPECT_EQ(readPort(moved, 1), std::vector<std::uint8_t>{7});
}

TEST_F(SerialFixture, VanishedDeviceIsAnIoError) {
    openConfigured();
    pty.closeMaster();
    // A hang-up wakes the wait just as data would, so Ready does not promise bytes; the loss shows
    // only in the read or write that follows.
    EXPECT_EQ(port.waitReadable(1000), platform::WaitResult::Ready);
    std::uint8_t buf[4];
    EXPECT_EQ(port.read(buf).error, SerialError::Io);
    const std::uint8_t one = 1;
    EXPECT_EQ(port.write(std::span(&one, 1)).error, SerialError::Io);
}

// COM7 leads to a plain file and COM8 to nothing. LPT1 is not a port name at all, yet it is
// reported as NotFound too.
TEST(SerialOpen, FailuresMapToWhatCallersName) {
    PortMap map;
    std::ofstream(map.dir() / "plain") << "x";
    map.link("COM7", map.dir() / "plain");
    map.link("COM8", map.dir() / "missing");
    SerialPort port;
    EXPECT_EQ(port.open("COM7").error, SerialError::NotCharDevice);
    EXPECT_EQ(port.open("COM8").error, SerialError::NotFound);
    EXPECT_EQ(port.open("LPT1").error, SerialError::NotFound);
    // Every open above failed, so the port is still closed. The count is then -1, which keeps it
    // apart from the 0 of an open port with nothing waiting.
    EXPECT_EQ(port.configure({}).error, SerialError::Closed);
    EXPECT_EQ(port.inputQueued(), -1);
    EXPECT_FALSE(port.purgeInput());
}
