// Mek's panel window offscreen: the connection window opens it when the simulated controller
// answers on a pseudo-terminal, and it fills from live answers.
#include "link/ui/FormConnect.h"
#include "panel/Answers.h"
#include "panel/ui/Mekushka.h"
#include "platform/qt/messages.h"
#include "tests/panel/panel_fixture.h"
#include "tests/support/qt/qt_helpers.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace paneltest;
using panel::PadLeft;
using panel::TSaveForm;
using ::testing::HasSubstr;
using testsupport::SimFrame;
using testsupport::SimStation;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct WindowFixture : PanelFixture {
    std::unique_ptr<stationlink::TFormConnect> MakeForm() {
        stationlink::ConnectVariant variant = stationlink::MekVariant();
        variant.panel = panel::MekPanelFactory();
        return std::make_unique<stationlink::TFormConnect>(variant, root / "prog" / "mek",
                                                           root / "work");
    }
    static TSaveForm* Panel(const stationlink::TFormConnect& form) {
        return dynamic_cast<TSaveForm*>(form.PanelWindow());
    }
    static std::string Cell(const panel::ColorGridView* grid, int col, int row) {
        return grid->model()->index(row, col).data().toString().toStdString();
    }
    // Mode 0's parameters and the set points have come from live answers.
    static bool Filled(const stationlink::TFormConnect& form) {
        const TSaveForm* p = Panel(form);
        return p && p->Core().window.ControllerVersion != 0 && !Cell(p->Par0, 2, 1).empty() &&
               !Cell(p->Ustavky, 2, 2).empty() && p->Core().window.DisplayMode == 0;
    }

    platform::ScriptedMessages messages;
};

void SaveShot(QWidget* w, const char* name) {
    const fs::path file = BinDir().parent_path() / name;
    EXPECT_TRUE(w->grab().save(QString::fromStdString(file.string())));
}

} // namespace

TEST_F(WindowFixture, ControllerOpensThePanelWhichShowsModeZeroAndTheSetPoints) {
    auto controller = Controller();
    controller->SetState(0x05); // running, manual, right
    controller->SetFault(56);
    SimStation station(pty, {.devices = {54}, .controller = controller});
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(qttest::RunEventsUntil([&] { return Filled(*form); }, 15s));
    TSaveForm* p = Panel(*form);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->windowTitle(), QStringLiteral("МЕК"));
    EXPECT_EQ(form->Link().window, p);
    EXPECT_TRUE(messages.shown.empty());

    // The handshake on the wire: current information, passwords, log-in with the second
    // code, modes 5 and 6 for the version, then mode 0.
    const std::vector<SimFrame> requests = station.Requests();
    ASSERT_GE(requests.size(), 9u);
    EXPECT_EQ(requests[1].bytes, (Bytes{0x36, 0x00, 0x01, 0x94, 0xBD, 0x72}));
    EXPECT_EQ(requests[2].Code(), 0xA4);

    EXPECT_EQ(Cell(p->Par0, 1, 1), "Скорость вращения ВД");
    EXPECT_EQ(Cell(p->Par0, 2, 1), PadLeft("2910"));
    EXPECT_EQ(Cell(p->Par0, 2, 14), PadLeft("05.03.2024"));
    EXPECT_EQ(Cell(p->Par0, 2, 15), PadLeft("14:07"));
    EXPECT_EQ(Cell(p->Par0, 2, 17), PadLeft("123456"));
    EXPECT_EQ(Cell(p->Ustavky, 0, 2), "31");
    EXPECT_EQ(Cell(p->Ustavky, 2, 2), PadLeft("2910"));
    EXPECT_EQ(p->ReversLabel->text(), QStringLiteral("Вращение ПРАВОЕ"));
    EXPECT_EQ(p->RejLabel->text(), QStringLiteral("РУЧНОЙ режим работы НОРК"));
    EXPECT_FALSE(p->StartBtn->isEnabled());
    EXPECT_TRUE(p->StopBtn->isEnabled());
    EXPECT_TRUE(p->ErrPanel->isVisible());
    EXPECT_EQ(p->ErrPanel->text(), QStringLiteral("E56 Перегруз по току"));
    EXPECT_TRUE(p->PasswordPanel->isVisible());
    EXPECT_EQ(p->MekControl->currentIndex(), 0);
    SaveShot(p, "panel_window.png");
}
