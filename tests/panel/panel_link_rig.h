#pragma once
// The panel window's cores (the exchange loop, the editor, the access check, the commands and
// the download page) behind Mek's whole link on a pseudo-terminal, without a display, against
// the simulated station with its controller. The rig plays the panel window's form: it opens
// the window's core when the controller answers and runs the exchange loop when the link
// announces an answer.
#include "panel/PanelWindow.h"
#include "tests/panel/exchange_rig.h"
#include "tests/support/pty_link.h"
#include "tests/support/sim_controller.h"
#include "tests/support/sim_station.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <memory>

namespace paneltest {

inline stationlink::ConnectRules PanelRules() {
    stationlink::ConnectRules rules = stationlink::MekConnectRules();
    rules.pollPeriodMs = 150;
    rules.restartDelayMs = 50;
    rules.addresses = {54};
    return rules;
}

struct PanelLinkRig : testsupport::PtyLink {
    explicit PanelLinkRig(testsupport::SimControllerOptions options = {})
        : PtyLink(PanelRules(), 7), controller(std::make_shared<testsupport::SimController>(
                                        testsupport::ShippedMekTables(), options)),
          station(pty, {.devices = {54}, .controller = controller}) {}
    ~PanelLinkRig() override { window.reset(); }

    testsupport::TempDir tmp;
    testsupport::InFolder cwd{tmp.path()};
    std::filesystem::path folder = tmp / "MailMEK";
    std::shared_ptr<testsupport::SimController> controller;
    testsupport::SimStation station;
    panel::UnitState unit;
    RecordingHost host;
    std::unique_ptr<panel::PanelWindowCore> window;
    panel::PanelCore* panel = nullptr;
    panel::DownloadPage* page = nullptr;

    void OpenDeviceWindow(stationlink::WindowKind kind) override {
        if (kind != stationlink::WindowKind::Panel || window)
            return;
        window = std::make_unique<panel::PanelWindowCore>(
            panel::PanelLink{link, queue, mek.Param()}, port, unit, host,
            panel::kDefaultFullAccessCode, folder);
        panel = &window->Core();
        page = &window->SavePage();
        host.core = panel;
        host.fillSetupEditor = [this] { window->Editor().FillSetupEditor(); };
        panel->FormCreate(testsupport::ShippedMekTables());
    }
    // The exchange loop runs once for each answer the link announced.
    void Idle() override {
        if (panel && panel->window.AnswerState != 0)
            panel->ApplicationEvents1Idle();
    }

    // The link is up, the version known and mode 0 shown.
    bool Connect() {
        core.StartConnect();
        return RunUntil(
            [&] {
                return panel && panel->window.ControllerVersion != 0 &&
                       !panel->Par0.Cell(2, 1).empty() && panel->window.DisplayMode == 0 &&
                       queue.Count() == 0;
            },
            std::chrono::seconds(15));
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
