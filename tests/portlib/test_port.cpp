/*
 * Drives the port object against pseudo-terminals, often with a simulated instrument answering at
 * the far end. The tests follow a port through its name check, opening, settings and exchanges,
 * and then through the searches for devices and ports. Some exchanges and searches overwrite the
 * port's time-out, so tests that rely on a certain wait set it again first. The instrument works
 * on its own thread, so a test may have to wait until a request is recorded.
 */
#include "portlib/kv_com.h"

#include "portlib/kvint.h"
#include "tests/support/pty_port.h"
#include "tests/support/sim_instrument.h"

#include <gtest/gtest.h>

// The kernel's own termios2 carries any speed; <termios.h> must stay out of this file.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <fstream>
#include <future>

namespace kvint {
namespace {

using testsupport::InstrumentFault;
using testsupport::InstrumentRequest;
using testsupport::SimInstrument;
using Fault = InstrumentFault;

struct Message {
    std::uint32_t id;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    bool operator==(const Message&) const = default;
};

// The speed the program set on the pseudo-terminal (asked through its master side).
int lineSpeed(const testsupport::PtyPort& pty) {
    termios2 t{};
    return ::ioctl(pty.masterFd(), TCGETS2, &t) == 0 ? static_cast<int>(t.c_ospeed) : -1;
}

// A port object opened on a pseudo-terminal "COM5" with an instrument behind it.
class PortTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(com.SetTimeout(200), KV_OK);
        ASSERT_EQ(com.Open("COM5"), KV_OK);
    }

    TKvCOM::Poster recorder() {
        return [this](std::uint32_t id, std::uintptr_t w, std::intptr_t l) {
            messages.push_back({id, w, l});
        };
    }

    // The order matters: the terminal needs the map and the instrument needs the terminal.
    // Destruction runs backwards, so the port object goes before the instrument, and the
    // instrument before its terminal.
    testsupport::PortMap map;
    testsupport::PtyPort pty{map, 5};
    SimInstrument device{pty};
    TKvCOM com;
    std::vector<Message> messages;
};

// The number must lie in 1 to 256 and may be written with a leading space or in hex, so "COM 5"
// and "COM$A" pass and are kept as written. The prefix is case-sensitive. A refused name leaves
// the default "COM1" in place.
TEST(PortName, CheckedBeforeOpening) {
    const struct {
        const char* name;
        int code;
    } cases[] = {
        {"COM1", KV_OK},           {"COM256", KV_OK},
        {"COM 5", KV_OK},          {"COM$A", KV_OK},
        {"com1", KV_ERR_PARAMS},   {"Com1", KV_ERR_PARAMS},
        {"COM", KV_ERR_PARAMS},    {"COM0", KV_ERR_PARAMS},
        {"COM257", KV_ERR_PARAMS}, {"COM1000", KV_ERR_PARAMS},
        {"COMx", KV_ERR_PARAMS},   {"COM-1", KV_ERR_PARAMS},
        {"", KV_ERR_PARAMS},       {"LPT1", KV_ERR_PARAMS},
    };
    for (const auto& c : cases) {
        TKvCOM com;
        EXPECT_EQ(com.CheckPortName(c.name), c.code) << c.name;
        EXPECT_EQ(com.GetPortName(), c.code == KV_OK ? c.name : "COM1") << c.name;
        if (c.code != KV_OK) {
            EXPECT_EQ(com.Open(c.name), c.code) << c.name;
            EXPECT_FALSE(com.IsOpen());
        }
    }
}

// Opening twice through one object and opening a port held by another object are different errors.
// The final open shows that closing gives the port up.
TEST(PortOpen, OpenCloseAndBusy) {
    testsupport::PortMap map;
    testsupport::PtyPort pty(map, 3);
    TKvCOM first;
    TKvCOM second;
    EXPECT_EQ(first.Close(), KV_ERR_CLOSE);
    ASSERT_EQ(first.Open("COM3"), KV_OK);
    EXPECT_EQ(first.Open("COM3"), KV_ERR_ALREADY_OPEN);
    EXPECT_TRUE(first.IsOpen());
    EXPECT_EQ(second.Open("COM3"), KV_ERR_PORT_BUSY);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(first.Close(), KV_OK);
    EXPECT_EQ(first.Close(), KV_ERR_CLOSE);
    EXPECT_EQ(second.Open("COM3"), KV_OK);
}

// A link to nothing means no port, while a plain file exists but cannot act as a serial line, so
// it is unavailable. "COM 5" passes the name check and fails only because no device has that name.
TEST(PortOpen, MissingAndUnusableDevices) {
    testsupport::PortMap map;
    map.link("COM7", map.dir() / "nothing-here");
    const auto plainFile = map.dir() / "plain";
    std::ofstream(plainFile) << "x";
    map.link("COM8", plainFile);
    TKvCOM com;
    EXPECT_EQ(com.Open("COM7"), KV_ERR_NO_PORT);
    EXPECT_EQ(com.Open("COM8"), KV_ERR_PORT_UNAVAILABLE);
    EXPECT_EQ(com.Open("COM 5"), KV_ERR_NO_PORT);
    EXPECT_FALSE(com.IsOpen());
}

// Rates need not be exact: 19299 and 9650 pass, and 9650 is read back as given. 14400 and 299 are
// refused, and a refusal keeps the old value.
TEST(PortSettings, StoredWhileClosedAppliedAtOpen) {
    testsupport::PortMap map;
    testsupport::PtyPort pty(map, 4);
    TKvCOM com;
    EXPECT_EQ(com.GetBaudRate(), 9600);
    EXPECT_EQ(com.GetTimeout(), 1000);
    EXPECT_EQ(com.SetBaudRate(14400), KV_ERR_PARAMS);
    EXPECT_EQ(com.GetBaudRate(), 9600);
    EXPECT_EQ(com.SetBaudRate(299), KV_ERR_PARAMS);
    EXPECT_EQ(com.SetBaudRate(19299), KV_OK);
    EXPECT_EQ(com.SetBaudRate(9650), KV_OK);
    EXPECT_EQ(com.GetBaudRate(), 9650);
    EXPECT_EQ(com.SetBaudRate(19200), KV_OK);
    EXPECT_EQ(com.SetTimeout(0), KV_OK);
    ASSERT_EQ(com.Open("COM4"), KV_OK);
    EXPECT_EQ(lineSpeed(pty), 19200);
    // With the port open, a new rate reaches the line at once, without reopening.
    EXPECT_EQ(com.SetBaudRate(4800), KV_OK);
    EXPECT_EQ(lineSpeed(pty), 4800);
    EXPECT_EQ(com.SetTimeout(300), KV_OK);
    EXPECT_EQ(com.GetTimeout(), 300);
}

TEST_F(PortTest, ExchangeSendsTheRequestAndReadsThePayload) {
    device.reply(5, "12.5");
    std::string data = "3";
    ASSERT_EQ(com.Exchange(1, 5, 1, data), KV_OK);
    EXPECT_EQ(data, "12.5");
    ASSERT_TRUE(device.waitForRequests(1));
    EXPECT_EQ(device.requests()[0].raw, "\xFF:5;1;3;27082\r");
    // The type 1 exchange has replaced the 200 set by the fixture.
    EXPECT_EQ(com.GetTimeout(), 400);

    // Type 0 leaves the time-out alone.
    ASSERT_EQ(com.SetTimeout(1500), KV_OK);
    data = "";
    ASSERT_EQ(com.Exchange(0, 5, 0, data), KV_OK);
    EXPECT_EQ(com.GetTimeout(), 1500);
    EXPECT_EQ(device.requests().back().raw.substr(0, 6), "\xFF:5;0;");
    EXPECT_TRUE(device.requests().back().checksumOk);
}

// An answer that arrives overwrites the data even when it is then refused, so the caller can see
// "$3"; a bad checksum leaves the data empty. With no answer, or with a request refused before
// sending, the input stays.
TEST_F(PortTest, ExchangeFailuresAndWhatTheDataHolds) {
    device.reply(1, "12.5", Fault::BadChecksum);
    device.reply(2, "12.5", Fault::WrongAddress);
    device.reply(3, "$3");
    device.reply(4, "$0");
    device.reply(6, "", Fault::None, "\x01garbage:\xFF");
    const struct {
        std::uint16_t type;
        std::uint8_t address;
        std::uint8_t command;
        const char* dataBefore;
        int code;
        const char* dataAfter;
        bool sent;
    } cases[] = {
        {1, 1, 0, "in", KV_ERR_CRC, "", true},
        {1, 2, 0, "in", KV_ERR_ADDRESS, "12.5", true},
        {1, 3, 0, "in", -103, "$3", true},
        {1, 4, 0, "in", -100, "$0", true},
        {9, 4, 255, "in", KV_OK, "$0", true},
        {9, 3, 255, "in", KV_ERR_PARAMS, "$3", true},
        {1, 6, 0, "in", KV_ERR_PAYLOAD, "", true},
        {0, 9, 0, "in", KV_ERR_READ, "in", true},
        {12, 5, 2, "in", KV_ERR_COMMAND, "in", false},
        {14, 5, 0, "in", KV_ERR_DEVICE_TYPE, "in", false},
        {1, 5, 1, "", KV_ERR_PARAMS, "", false},
    };
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.type << "/" << int{c.address} << "/" << int{c.command});
        std::string data = c.dataBefore;
        // Set again for each row, because types 1 and 9 bring their own time-out, which would
        // otherwise carry over to the silent address 9.
        com.SetTimeout(100);
        EXPECT_EQ(com.Exchange(c.type, c.address, c.command, data), c.code);
        EXPECT_EQ(data, c.dataAfter);
        sent += c.sent ? 1 : 0;
        ASSERT_TRUE(device.waitForRequests(sent));
        // The wait only shows that enough requests came; this shows that a refused row sent none.
        EXPECT_EQ(device.requests().size(), sent);
    }
    // The acknowledged command went out without its data.
    EXPECT_EQ(device.requests()[4].raw.substr(0, 8), "\xFF:4;255;");
    EXPECT_TRUE(device.requests()[4].data.empty());
}

// The number before value travels as request data with command 1, and the payload is read as a
// real: "-1.25E1" is -12.5. Both an unreadable payload and an unknown type set the value to 0,
// replacing the 99.
TEST_F(PortTest, MeasuredValue) {
    device.script([](const InstrumentRequest& r) -> std::optional<std::string> {
        const char* payload = r.data == "2" ? "-1.25E1" : "n/a";
        return SimInstrument::answerParcel(r.address, payload);
    });
    double value = 99;
    ASSERT_EQ(com.GetDeviceData(8, 7, 2, value), KV_OK);
    EXPECT_DOUBLE_EQ(value, -12.5);
    EXPECT_EQ(device.requests().back().command, 1);
    value = 99;
    EXPECT_EQ(com.GetDeviceData(8, 7, 3, value), KV_ERR_PAYLOAD);
    EXPECT_EQ(value, 0.0);
    value = 99;
    EXPECT_EQ(com.GetDeviceData(14, 7, 3, value), KV_ERR_DEVICE_TYPE);
    EXPECT_EQ(value, 0.0);
}

// The longest answer is 255 bytes: "!", 253 letters and CR. One more letter, or no CR at all, ends
// as KV_ERR_READ with the text cleared.
TEST_F(PortTest, ReceiveLimits) {
    const std::string body = std::string(253, 'x');
    const struct {
        std::string bytes;
        int code;
        std::string answer;
    } cases[] = {
        {"junk\xFF!5;x\r", KV_OK, "!5;x\r"},
        {"!" + body + "\r", KV_OK, "!" + body + "\r"},
        {"!" + body + "y\r", KV_ERR_READ, ""},
        {"!5;x", KV_ERR_READ, ""},
        {"", KV_ERR_READ, ""},
    };
    for (const auto& c : cases) {
        // A parcel that comes ends the wait at once; one that never does costs the time-out.
        com.SetTimeout(c.code == KV_OK ? 2000 : 50);
        // The script refers to the current row, so it is replaced on each turn before the request
        // goes out.
        device.script([&](const InstrumentRequest&) { return c.bytes; });
        ASSERT_EQ(com.TransmitParcel("\xFF:1;0;1\r"), KV_OK);
        std::string answer = "old";
        EXPECT_EQ(com.ReciveParcel(answer), c.code) << c.bytes.size();
        EXPECT_EQ(answer, c.answer);
    }
}

TEST_F(PortTest, ChatteringLineDoesNotHoldTheCaller) {
    // Noise without end, each byte well inside the time-out: only the bound on dropped bytes
    // ends the wait.
    device.chatter(true);
    auto exchange = std::async(std::launch::async, [this] {
        std::string data;
        return com.Exchange(0, 1, 0, data);
    });
    const bool ended = exchange.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Silenced before get(), because an exchange still caught in the noise would otherwise block
    // there for good.
    device.chatter(false);
    EXPECT_TRUE(ended);
    EXPECT_EQ(exchange.get(), KV_ERR_READ);
}

// An empty parcel and a closed port give different codes, so a caller can tell a bad argument from
// a lost line.
TEST_F(PortTest, TransmitRules) {
    EXPECT_EQ(com.TransmitParcel(""), KV_ERR_WRITE);
    EXPECT_EQ(com.TransmitParcel("\xFF:1;0;1\r"), KV_OK);
    ASSERT_TRUE(device.waitForRequests(1));
    EXPECT_EQ(device.requests()[0].raw, "\xFF:1;0;1\r");
    ASSERT_EQ(com.Close(), KV_OK);
    EXPECT_EQ(com.TransmitParcel("x"), KV_ERR_WRITE_FAILED);
    std::string answer;
    EXPECT_EQ(com.ReciveParcel(answer), KV_ERR_READ_FAILED);
}

TEST_F(PortTest, ReceiveFailsWhenTheDeviceGoes) {
    // Stopped first, so that its thread is done with the master side before that is closed. The
    // hang-up then shows as a failed read, not as a time-out.
    device.stop();
    pty.closeMaster();
    std::string answer;
    EXPECT_EQ(com.ReciveParcel(answer), KV_ERR_READ_FAILED);
}

// An address is listed only when its answer holds data. 1 and 3 are silent, 4 has a bad checksum
// and 6 sends a status, so four messages carry 0xFFFF and two repeat the address. "c;d" comes back
// as "c;d;" because several fields keep their last separator.
TEST_F(PortTest, DeviceSearchListsTheAnsweringAddresses) {
    device.reply(2, "a");
    device.reply(4, "b", Fault::BadChecksum);
    device.reply(5, "c;d");
    device.reply(6, "$0");
    std::string list = "old";
    // Each silent address costs the whole time-out; the answering ones must fit into it.
    ASSERT_EQ(com.SetTimeout(200), KV_OK);
    ASSERT_EQ(com.SearchDevices(true, recorder(), 0, 1, 6, list), KV_OK);
    EXPECT_EQ(list, "(2,a)(5,c;d;)");
    const std::uint32_t id = KV_DEVICES_MESSAGE;
    EXPECT_EQ(messages, (std::vector<Message>{{id, 1, 0xFFFF},
                                              {id, 2, 2},
                                              {id, 3, 0xFFFF},
                                              {id, 4, 0xFFFF},
                                              {id, 5, 5},
                                              {id, 6, 0xFFFF}}));
    EXPECT_EQ(com.GetTimeout(), 200);
    messages.clear();
    // With the flag off no message is posted, even though a poster is given.
    ASSERT_EQ(com.SearchDevices(false, recorder(), 0, 2, 2, list), KV_OK);
    EXPECT_EQ(list, "(2,a)");
    EXPECT_TRUE(messages.empty());
}

// A reversed range and an unknown type are refused, and a failed search leaves the list empty. The
// device type decides the time-out, 1200 for 17 and 150 for 9, and that value stays set after the
// search.
TEST_F(PortTest, DeviceSearchArguments) {
    std::string list = "old";
    EXPECT_EQ(com.SearchDevices(false, {}, 0, 10, 9, list), KV_ERR_PARAMS);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(com.SearchDevices(false, {}, 16, 1, 1, list), KV_ERR_DEVICE_TYPE);
    device.reply(1, "x");
    ASSERT_EQ(com.SearchDevices(false, {}, 17, 1, 1, list), KV_OK);
    EXPECT_EQ(com.GetTimeout(), 1200);
    EXPECT_EQ(list, "(1,x)");
    ASSERT_EQ(com.SearchDevices(false, {}, 9, 1, 1, list), KV_OK);
    EXPECT_EQ(com.GetTimeout(), 150);
    // The request itself always uses the catch-all row: command 0 without data.
    EXPECT_EQ(device.requests().back().raw.substr(0, 6), "\xFF:1;0;");
    ASSERT_EQ(com.Close(), KV_OK);
    list = "old";
    EXPECT_EQ(com.SearchDevices(false, {}, 0, 1, 3, list), KV_ERR_WRITE_FAILED);
    EXPECT_TRUE(list.empty());
}

TEST_F(PortTest, DeviceSearchStopsFromAnotherThread) {
    // The instrument's own thread stops the search while the third address is being asked:
    // that exchange still completes, no further address is asked.
    device.script([this](const InstrumentRequest& r) -> std::optional<std::string> {
        // The stop is requested before the answer goes out, so the search finds it once address 3
        // is done.
        if (r.address == 3) {
            com.StopSearch();
        }
        return SimInstrument::answerParcel(r.address, "a" + std::to_string(r.address));
    });
    // Long enough that a slow run is not taken for silence.
    ASSERT_EQ(com.SetTimeout(2000), KV_OK);
    std::string list;
    ASSERT_EQ(com.SearchDevices(false, {}, 0, 1, 255, list), KV_OK);
    EXPECT_EQ(list, "(1,a1)(2,a2)(3,a3)");
    EXPECT_EQ(device.requests().size(), 3U);
}

// A port held by another object is still present and so is listed, while a link to nothing is not.
// Progress comes after every 64 names up to 256, which makes four messages.
TEST(PortProbe, ListsPresentAndBusyPortsWithProgress) {
    testsupport::PortMap map;
    testsupport::PtyPort free(map, 70);
    testsupport::PtyPort held(map, 200);
    map.link("COM71", map.dir() / "gone");
    TKvCOM holder;
    ASSERT_EQ(holder.Open("COM200"), KV_OK);
    TKvCOM com;
    std::vector<Message> messages;
    std::string list;
    ASSERT_EQ(com.SearchPorts(
                  true,
                  [&](std::uint32_t id, std::uintptr_t w, std::intptr_t l) {
                      messages.push_back({id, w, l});
                  },
                  list),
              KV_OK);
    EXPECT_NE(list.find("COM70;"), std::string::npos);
    EXPECT_NE(list.find("COM200;"), std::string::npos);
    EXPECT_EQ(list.find("COM71;"), std::string::npos);
    const std::uint32_t id = KV_PORTS_MESSAGE;
    EXPECT_EQ(messages,
              (std::vector<Message>{{id, 64, 64}, {id, 128, 128}, {id, 192, 192}, {id, 256, 256}}));
    // The probe leaves this object closed and does not disturb the port held by the other one.
    EXPECT_FALSE(com.IsOpen());
    EXPECT_TRUE(holder.IsOpen());
}

} // namespace
} // namespace kvint
