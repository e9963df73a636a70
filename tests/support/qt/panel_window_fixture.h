#pragma once
// The panel window on a pseudo-terminal, opened by the connection window when the simulated
// controller answers, and when its first answers have filled it; what an operator does in it.
#include "panel/ui/SetupSheet.h"
#include "platform/qt/messages.h"
#include "tests/support/editor_rows.h"
#include "tests/support/qt/panel_fixture.h"

#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace paneltest {

inline std::string Cell(const panel::ColorGridView* grid, int col, int row) {
    return grid->model()->index(row, col).data().toString().toStdString();
}

// The value cell of set point `n` in the set-point grid.
inline std::string SetpointCell(const panel::TSaveForm& p, int n) {
    const auto& setup = p.Core().SetupRecords();
    for (std::size_t i = 0; i < setup.size(); ++i)
        if (setup[i].NumbSetup == n)
            return Cell(p.Ustavky, 2, static_cast<int>(i) + 1);
    return "?";
}

// The operator replaces a field's text by typing.
inline void TypeInto(QLineEdit* edit, const char* text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QString::fromUtf8(text));
}

// The operator clicks the tab of page `index`.
inline void ClickTab(panel::TSaveForm* p, int index) {
    QTabBar* bar = p->MekControl->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

struct WindowFixture : MekFormFixture {
    // Mode 0's parameters and the set points have come from live answers.
    static bool Filled(const stationlink::TFormConnect& form) {
        const panel::TSaveForm* p = Panel(form);
        return p && p->Core().window.ControllerVersion != 0 && !Cell(p->Par0, 2, 1).empty() &&
               !Cell(p->Ustavky, 2, 2).empty() && p->Core().window.DisplayMode == 0;
    }

    platform::ScriptedMessages messages;
};

} // namespace paneltest
