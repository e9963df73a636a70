#pragma once
// The panel's core and its download page behind Mek's whole link on a pseudo-terminal, without
// a display: serial component, connection state machine and link object against the simulated
// station with its controller. The rig plays the panel window: it opens the core when the
// controller answers and runs the exchange loop when the link announces an answer.
#include "link/Connect.h"
#include "link/Rs.h"
#include "panel/DownloadPage.h"
#include "tests/panel/exchange_rig.h"
#include "tests/support/pty_port.h"
#include "tests/support/sim_controller.h"
#include "tests/support/sim_station.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace paneltest {

inline std::int64_t RigClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The window's part for the core: pages through the core, the line reopened for real.
class LineHost : public RecordingHost {
public:
    explicit LineHost(stationlink::ConnectPort& port) : port_(port) {}
    void ReopenPort(int baud) override {
        RecordingHost::ReopenPort(baud);
        stationlink::ReopenAt(port_, baud);
    }

private:
    stationlink::ConnectPort& port_;
};

inline stationlink::ConnectRules PanelRules() {
    stationlink::ConnectRules rules = stationlink::MekConnectRules();
    rules.pollPeriodMs = 150;
    rules.restartDelayMs = 50;
    rules.addresses = {54};
    return rules;
}

struct PanelLinkRig : stationlink::ConnectHost {
    explicit PanelLinkRig(testsupport::SimControllerOptions options = {})
        : controller(std::make_shared<testsupport::SimController>(testsupport::ShippedMekTables(),
                                                                  options)),
          station(pty, {.devices = {54},
                        .speedFallback = std::chrono::milliseconds(1000),
                        .controller = controller}),
          core(link, queue, port, timer, *this, PanelRules()) {
        rs.DeviceName = pty.name();
        rs.SetBaudRate(9600);
        rs.SetDispatcher(pump.Dispatcher());
        rs.OnRxChar = [this](stationlink::TRS&, int) { core.rs485RxChar(); };
        rs.OnError = [this](stationlink::TRS&, std::uint32_t errors) { core.rs485Error(errors); };
        core.Attach(&mek);
        rs.Open();
    }
    ~PanelLinkRig() override {
        page.reset();
        window.reset();
        link.window = nullptr;
        panel.reset();
        rs.Close();
    }
    PanelLinkRig(const PanelLinkRig&) = delete;
    PanelLinkRig& operator=(const PanelLinkRig&) = delete;

    testsupport::TempDir tmp;
    testsupport::InFolder cwd{tmp.path()};
    std::filesystem::path folder = tmp / "MailMEK";
    testsupport::PortMap map;
    testsupport::PtyPort pty{map, 7};
    std::shared_ptr<testsupport::SimController> controller;
    testsupport::SimStation station;
    stationlink::EventPump pump;
    stationlink::TRS rs;
    stationlink::TrsConnectPort port{rs};
    stationlink::ManualTimer timer{RigClockMs};
    stationlink::LinkState link;
    stationlink::tCollectionCmd queue{link};
    stationlink::ConnectCore core;
    stationlink::tMEK mek{link, queue, core.RequestPort(), std::make_unique<stationlink::tParam>(),
                          0,    1};
    panel::UnitState unit;
    LineHost host{port};
    std::unique_ptr<panel::PanelCore> panel;
    std::unique_ptr<CoreWindow> window;
    std::unique_ptr<panel::DownloadPage> page;

    // ConnectHost
    bool Visible() const override { return false; }
    void ShowStatus(std::string_view) override {}
    void HideWindow() override {}
    void OpenDeviceWindow(stationlink::WindowKind kind) override {
        if (kind != stationlink::WindowKind::Panel || panel)
            return;
        panel = std::make_unique<panel::PanelCore>(panel::PanelLink{link, queue, mek.Param()}, unit,
                                                   host);
        host.core = panel.get();
        window = std::make_unique<CoreWindow>(*panel);
        link.window = window.get();
        page = std::make_unique<panel::DownloadPage>(
            *panel, stationlink::DownloadLink{link, queue, port}, folder);
        panel->FormCreate(testsupport::ShippedMekTables());
    }
    void CloseMainWindow() override {}

    // Mek's event loop: port events, the panel's exchange loop after each announced answer,
    // timer ticks and the connection window's idle passes.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds deadline = std::chrono::seconds(15)) {
        const std::int64_t end = RigClockMs() + deadline.count();
        while (RigClockMs() < end) {
            core.ConnectAppIdle();
            if (panel && panel->window.AnswerState != 0)
                panel->ApplicationEvents1Idle();
            core.ConnectAppIdle();
            if (done())
                return true;
            std::int64_t wait = 2;
            if (auto due = timer.NextTick())
                wait = std::clamp<std::int64_t>(*due - RigClockMs(), 0, 2);
            bool first = true;
            pump.PumpUntil([&] { return !std::exchange(first, false); }, static_cast<int>(wait));
            if (timer.TakeTick())
                core.TimerConnectTimer();
        }
        return done();
    }

    // The link is up, the version known and mode 0 shown.
    bool Connect() {
        core.StartConnect();
        return RunUntil([&] {
            return panel && panel->window.ControllerVersion != 0 &&
                   !panel->Par0.Cell(2, 1).empty() && panel->window.DisplayMode == 0 &&
                   queue.Count() == 0;
        });
    }

    // The operator asks for a page, as the form does: through the guard.
    bool OperatorShows(int index) {
        if (!panel->MekControlChanging(index))
            return false;
        host.ShowPage(index);
        return true;
    }
};

} // namespace paneltest
