// Frame reception of the connection state machine on a noisy line. Input: one set-up byte, then
// events: a byte whose low two bits choose received bytes (the upper six bits count how many
// follow in the input), an idle moment, a timer tick or a line error.
#include "link/Connect.h"
#include "link/Frame.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/link_fakes.h"

#include <cstdint>
#include <memory>
#include <vector>

using namespace stationlink;

namespace {

// The window calls are stubbed out, so the state machine runs with no user interface and its host
// always reports itself visible.
class Host : public ConnectHost {
public:
    bool Visible() const override { return true; }
    void ShowStatus(std::string_view) override {}
    void HideWindow() override {}
    void OpenDeviceWindow(WindowKind) override {}
    void CloseMainWindow() override {}
};

// Called after every event, so a broken bound is reported at the event that caused it and not some
// steps later.
void CheckBounds(const ConnectCore& core, const LinkState& link, const tCollectionCmd& queue) {
    fuzz::expect(core.FillCount() <= kReceiveBufferSize, "fill count within the buffer");
    fuzz::expect(core.ReadOffset() <= core.FillCount() || core.ReadOffset() == 0,
                 "read offset within what was read");
    fuzz::expect(link.frame.size() <= kFrameCapacity, "received frame within its area");
    fuzz::expect(link.state <= kFrameReceived && link.state != 2 && link.state != 5,
                 "a known link state");
    fuzz::expect(queue.Count() <= 2, "the queue holds the device request at most");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader r({data, size});
    // Bit 0 picks the rules and dictionary, bit 1 the line speed, bits 2 and 3 a number from 0 to
    // 3 for tMEK: 0x0B gives Plimo, the fast speed and 2.
    const std::uint8_t setup = r.u8();
    const bool plimo = setup & 0x01;
    // The timer reads this variable by reference, and only a tick event moves it, so the same
    // input replays identically.
    std::int64_t now = 0;
    LinkState link;
    tCollectionCmd queue(link);
    testsupport::FakeConnectPort port;
    port.baud = (setup & 0x02) ? kFastBaud : kSlowBaud;
    ManualTimer timer([&now] { return now; });
    Host host;
    ConnectCore core(link, queue, port, timer, host,
                     plimo ? PlimoConnectRules() : MekConnectRules());
    // The core and this object need each other: the core must exist first to give its request
    // port, then learns of the object through Attach, before the connection starts.
    tMEK mek(link, queue, core.RequestPort(),
             std::make_unique<tParam>(plimo ? PlimoDictionary() : MekDictionary()), 0,
             (setup >> 2) & 0x03, plimo ? PlimoRules() : MekRules());
    core.Attach(&mek);
    core.StartConnect();

    while (!r.empty()) {
        const std::uint8_t event = r.u8();
        switch (event & 0x03) {
        case 0: {
            // At most 63 bytes arrive per event, so a longer frame takes several; 0x14 asks for 5.
            const auto bytes = r.take(event >> 2);
            port.Arrive(bytes);
            core.rs485RxChar();
            break;
        }
        case 1:
            core.ConnectAppIdle();
            break;
        case 2:
            // Time jumps straight to the next due tick; with none due, the clock stays put.
            if (const auto due = timer.NextTick())
                now = *due;
            if (timer.TakeTick())
                core.TimerConnectTimer();
            break;
        default:
            core.rs485Error(event >> 2);
            break;
        }
        CheckBounds(core, link, queue);
        // The size is tested first, so the length word is not read from a frame shorter than its
        // overhead.
        if (link.state == kFrameReceived)
            fuzz::expect(link.frame.size() >= kFrameOverhead &&
                             link.frame.size() == ReadWord(link.frame, 1) + kFrameOverhead,
                         "a received frame is as long as its length field says");
    }
    return 0;
}
