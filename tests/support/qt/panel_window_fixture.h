#pragma once
// The panel window on a pseudo-terminal, opened by the connection window when the simulated
// controller answers, and when its first answers have filled it.
#include "platform/qt/messages.h"
#include "tests/panel/panel_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace paneltest {

struct WindowFixture : MekFormFixture {
    static std::string Cell(const panel::ColorGridView* grid, int col, int row) {
        return grid->model()->index(row, col).data().toString().toStdString();
    }
    // Mode 0's parameters and the set points have come from live answers.
    static bool Filled(const stationlink::TFormConnect& form) {
        const panel::TSaveForm* p = Panel(form);
        return p && p->Core().window.ControllerVersion != 0 && !Cell(p->Par0, 2, 1).empty() &&
               !Cell(p->Ustavky, 2, 2).empty() && p->Core().window.DisplayMode == 0;
    }

    platform::ScriptedMessages messages;
};

} // namespace paneltest
