#pragma once
// Mek's whole link on a pseudo-terminal, for the download tests and the download benchmark:
// serial component, connection state machine, link object and the download window, driven by
// an event loop of the test's own. The device at the far end of `pty` is the caller's.
#include "link/Connect.h"
#include "link/Rs.h"
#include "link/ui/Bsi_fc.h"
#include "platform/qt/messages.h"
#include "tests/support/download_fixture.h"
#include "tests/support/pty_port.h"
#include "tests/support/temp_dir.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace testsupport {

inline std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The connection window's part is played by the rig itself (ConnectHost).
struct LinkRig : stationlink::ConnectHost {
    explicit LinkRig(stationlink::ConnectRules rules)
        : core(link, queue, port, timer, *this, rules) {
        rs.DeviceName = pty.name();
        rs.SetBaudRate(9600);
        rs.SetDispatcher(pump.Dispatcher());
        rs.SetFatalHandler([this](std::string_view reason, int) { fatal = reason; });
        rs.OnRxChar = [this](stationlink::TRS&, int) { core.rs485RxChar(); };
        rs.OnError = [this](stationlink::TRS&, std::uint32_t errors) { core.rs485Error(errors); };
        core.Attach(&mek);
        rs.Open();
    }
    ~LinkRig() override {
        window.reset();
        rs.Close();
    }
    LinkRig(const LinkRig&) = delete;
    LinkRig& operator=(const LinkRig&) = delete;

    testsupport::TempDir tmp;
    InFolder cwd{tmp.path()};
    std::filesystem::path folder = tmp / "MailMEK";
    testsupport::PortMap map;
    testsupport::PtyPort pty{map, 6};
    stationlink::EventPump pump;
    stationlink::TRS rs;
    stationlink::TrsConnectPort port{rs};
    stationlink::ManualTimer timer{SteadyMs};
    stationlink::LinkState link;
    stationlink::tCollectionCmd queue{link};
    stationlink::ConnectCore core;
    stationlink::tMEK mek{link, queue, core.RequestPort(), std::make_unique<stationlink::tParam>(),
                          0,    1};
    std::unique_ptr<stationlink::TFC_BSI> window;
    platform::ScriptedMessages messages;
    std::string fatal;

    // ConnectHost
    bool Visible() const override { return false; }
    void ShowStatus(std::string_view) override {}
    void HideWindow() override {}
    void OpenDeviceWindow(stationlink::WindowKind kind) override {
        if (kind != stationlink::WindowKind::Download || window)
            return;
        stationlink::BsiVariant variant = stationlink::MekBsiVariant();
        variant.download.folder = folder;
        window = std::make_unique<stationlink::TFC_BSI>(
            stationlink::BsiLink{link, queue, mek.Param(), port}, variant);
        window->show();
    }
    void CloseMainWindow() override {}

    // The programs' event loop: port events, Qt events (the window's idle handler), timer
    // ticks and the connection window's idle passes.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
        const std::int64_t end = SteadyMs() + deadline.count();
        while (SteadyMs() < end) {
            core.ConnectAppIdle();
            QApplication::processEvents();
            core.ConnectAppIdle();
            if (done())
                return true;
            std::int64_t wait = 2;
            if (auto due = timer.NextTick())
                wait = std::clamp<std::int64_t>(*due - SteadyMs(), 0, 2);
            bool first = true;
            pump.PumpUntil([&] { return !std::exchange(first, false); }, static_cast<int>(wait));
            if (timer.TakeTick())
                core.TimerConnectTimer();
        }
        return done();
    }

    stationlink::TParProt* Writer() const { return window ? window->Writer() : nullptr; }
    // The download is over and the line is back at 9600 baud.
    bool Finished() const {
        return Writer() && Writer()->State() == stationlink::kWriterFinished &&
               queue.Count() == 0 && rs.BaudRate() == 9600;
    }
    // Opens the link; the window starts the download of kind 1 at once.
    bool Connect() {
        core.StartConnect();
        return RunUntil([&] { return window != nullptr; });
    }
};

} // namespace testsupport
