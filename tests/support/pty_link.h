#pragma once
// Mek's link on a pseudo-terminal without a window: serial component, connection state machine
// and link object, driven by an event loop of the test's own. The derived rig plays the
// connection window (ConnectHost), opens the device window and runs its idle handler in Idle();
// the device at the far end of `pty` is the test's.
#include "link/Connect.h"
#include "link/O_mek.h"
#include "link/Rs.h"
#include "tests/support/pty_port.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace testsupport {

inline std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct PtyLink : stationlink::ConnectHost {
    // The pseudo-terminal is linked as "COM<ptyNumber>"; `increase`: trailing bytes of a request.
    PtyLink(stationlink::ConnectRules rules, int ptyNumber, std::uint8_t increase = 1)
        : pty(map, ptyNumber), core(link, queue, port, timer, *this, std::move(rules)),
          mek(link, queue, core.RequestPort(), std::make_unique<stationlink::tParam>(), 0,
              increase) {
        rs.DeviceName = pty.name();
        rs.SetBaudRate(9600);
        rs.SetDispatcher(pump.Dispatcher());
        rs.SetFatalHandler([this](std::string_view reason, int) { fatal = reason; });
        rs.OnRxChar = [this](stationlink::TRS&, int) { core.rs485RxChar(); };
        rs.OnError = [this](stationlink::TRS&, std::uint32_t errors) { core.rs485Error(errors); };
        core.Attach(&mek);
        rs.Open();
    }
    ~PtyLink() override { rs.Close(); }
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    testsupport::PortMap map;
    testsupport::PtyPort pty;
    stationlink::EventPump pump;
    stationlink::TRS rs;
    stationlink::TrsConnectPort port{rs};
    stationlink::ManualTimer timer{SteadyMs};
    stationlink::LinkState link;
    stationlink::tCollectionCmd queue{link};
    stationlink::ConnectCore core;
    stationlink::tMEK mek{link, queue, core.RequestPort(), std::make_unique<stationlink::tParam>(),
                          0,    1};
    std::string fatal;

    // ConnectHost: nothing shows.
    bool Visible() const override { return false; }
    void ShowStatus(std::string_view) override {}
    void HideWindow() override {}
    void CloseMainWindow() override {}

    // The device window's idle work, between the connection window's idle passes.
    virtual void Idle() {}

    // Timer ticks taken so far, and for each request written the ticks taken before it: the
    // link's own measure of time, whatever the machine's speed.
    int ticks = 0;
    std::vector<int> requestTicks;

    // The programs' event loop: port events, the idle passes, timer ticks.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
        const std::int64_t end = SteadyMs() + deadline.count();
        while (SteadyMs() < end) {
            IdlePass();
            Idle();
            IdlePass();
            if (done())
                return true;
            std::int64_t wait = 2;
            if (auto due = timer.NextTick())
                wait = std::clamp<std::int64_t>(*due - SteadyMs(), 0, 2);
            bool first = true;
            pump.PumpUntil([&] { return !std::exchange(first, false); }, static_cast<int>(wait));
            if (timer.TakeTick()) {
                ++ticks;
                core.TimerConnectTimer();
            }
        }
        return done();
    }

private:
    // The connection window's idle handler; it writes a request when the link is ready.
    void IdlePass() {
        const bool sending = link.state == stationlink::kReadyToSend && mek.ready;
        core.ConnectAppIdle();
        if (sending)
            requestTicks.push_back(ticks);
    }
};

} // namespace testsupport
