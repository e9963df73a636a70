#pragma once
// The panel window without a pseudo-terminal: its link objects exist, nothing answers.
#include "link/ui/FormConnect.h"
#include "panel/ui/Mekushka.h"
#include "platform/qt/messages.h"
#include "tests/support/qt/panel_fixture.h"
#include "tests/support/qt/qt_helpers.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace paneltest {

// Without the pseudo-terminal: the window's fields, filters and lists on their own.
struct OperatorFields : PanelFixture {
    OperatorFields() {
        auto made = factory(links);
        panelWindow.reset(dynamic_cast<panel::TSaveForm*>(made.release()));
        p = panelWindow.get();
        p->SetBeep([this] { ++beeps; });
        p->show();
        queue.Clear();
    }
    ~OperatorFields() override { panelWindow.reset(); }
    // The controller's version and codes known, the link standing, and the controller's state
    // and set points heard over it.
    void Know() {
        p->Core().window.ControllerVersion = 105;
        p->Core().unit.DeviceCode1 = 1111;
        p->Core().unit.DeviceCode2 = 2222;
        link.flags = stationlink::kLinked;
        const auto controller = Controller();
        Deliver(controller->ParameterFrame(), stationlink::kAnswerParameters);
        Deliver(controller->SetpointFrame(), stationlink::kAnswerSetpoints);
    }
    // An answer as the link hands it over, consumed at the window's idle moment.
    void Deliver(const std::vector<std::uint8_t>& frame, std::uint8_t answerState) {
        link.SetFrame(frame);
        link.window->SetAnswerState(answerState);
        ASSERT_TRUE(qttest::RunEventsUntil([&] { return p->Core().window.AnswerState == 0; },
                                           std::chrono::seconds(5)));
    }
    void LogIn(const char* code) {
        p->Access().PasswordEdit = code;
        p->PasswordEditDblClick();
    }

    stationlink::LinkState link;
    stationlink::tCollectionCmd queue{link};
    stationlink::tParam param;
    stationlink::TRS port;
    stationlink::DeviceLinks links{link, queue, param, port, root / "prog" / "mek", root / "work"};
    stationlink::PanelFactory factory = panel::MekPanelFactory();
    std::unique_ptr<panel::TSaveForm> panelWindow;
    panel::TSaveForm* p = nullptr;
    platform::ScriptedMessages messages;
    int beeps = 0;
};

} // namespace paneltest
