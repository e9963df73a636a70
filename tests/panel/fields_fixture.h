#pragma once
// The panel window without a pseudo-terminal: its link objects exist, nothing answers.
#include "link/ui/FormConnect.h"
#include "panel/ui/Mekushka.h"
#include "platform/qt/messages.h"
#include "tests/support/qt/panel_fixture.h"

#include <memory>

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
    void Know() {
        p->Core().window.ControllerVersion = 105;
        p->Core().unit.DeviceCode1 = 1111;
        p->Core().unit.DeviceCode2 = 2222;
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
