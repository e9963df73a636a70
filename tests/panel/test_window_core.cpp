// The panel window's core as the link sees it: the device window that takes the answers and
// asks its form for an idle moment, and the wiring of its cores (editor, download page).
#include "link/Frame.h"
#include "panel/PanelWindow.h"
#include "tests/support/link_fakes.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

using namespace panel;
using ::testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The form's part: counts what the core asks of it.
class CountingHost : public PanelHost {
public:
    void ShowPage(int index) override {
        if (core)
            core->MekControlChange(index);
    }
    void WantIdle() override { ++idles; }
    void StatusChanged() override { ++statusDraws; }
    void EditorChanged() override { ++editorDraws; }

    PanelCore* core = nullptr;
    int idles = 0;
    int statusDraws = 0;
    int editorDraws = 0;
};

struct WindowCoreTest : ::testing::Test {
    WindowCoreTest() { host.core = &window->Core(); }

    testsupport::TempDir tmp;
    testsupport::InFolder cwd{tmp.path()};
    stationlink::LinkState link;
    stationlink::tCollectionCmd queue{link};
    stationlink::tParam param;
    testsupport::FakeConnectPort line;
    UnitState unit;
    CountingHost host;
    std::optional<PanelWindowCore> window{
        std::in_place, PanelLink{link, queue, param}, line,           unit,
        host,          kDefaultFullAccessCode,        tmp / "MailMEK"};
};

} // namespace

TEST_F(WindowCoreTest, RegistersItselfAndTakesAnswersAtTheIdleMoment) {
    EXPECT_EQ(link.window, &*window);
    EXPECT_EQ(window->Kind(), stationlink::WindowKind::Panel);

    const Bytes passwords{0x00, 0x05, 0x08, 0xAE}; // codes 5 and 2222
    link.SetFrame(stationlink::BuildFrame(54, 0x70, passwords));
    window->SetAnswerState(stationlink::kAnswerPasswords);
    EXPECT_EQ(host.idles, 1);
    EXPECT_EQ(unit.DeviceCode2, 0); // nothing decoded before the idle moment
    window->Idle();
    EXPECT_EQ(window->Core().window.AnswerState, 0);
    EXPECT_EQ(unit.DeviceCode2, 2222);
    window->SetAnswerState(stationlink::kAnswerNone);
    EXPECT_EQ(host.idles, 1);

    window->Closed();
    EXPECT_EQ(window->ModalResult(), stationlink::kModalClosed);
    window.reset();
    EXPECT_EQ(link.window, nullptr);
}

// What the link shows outside an answer is drawn at once: the request, the error, the emptied
// answer panel and the exchange indicator.
TEST_F(WindowCoreTest, LinkTextsAndIndicatorAreDrawnAtOnce) {
    const PanelDisplay& d = window->Core().display;
    window->ShowCommand("Запрос паролей");
    window->ShowError("Ошибка контрольной суммы");
    EXPECT_TRUE(window->ErrorShown());
    window->Core().display.InPanel = "Передаю пароли";
    window->ClearAnswer();
    ASSERT_TRUE(window->HasExchangeIndicator());
    window->ShowExchangeIndicator("/start/Ico/FishLeft.BMP");
    EXPECT_EQ(host.statusDraws, 4);
    EXPECT_EQ(d.OutPanel, "Запрос паролей");
    EXPECT_EQ(d.ErrPanel, "Ошибка контрольной суммы");
    EXPECT_EQ(d.InPanel, "");
    EXPECT_EQ(d.Fish, "/start/Ico/FishLeft.BMP");
}

// The link sees the shown page, unchecks the editor's row of a set point it sends, and a speed
// acknowledgement reopens the window's line through its download page.
TEST_F(WindowCoreTest, PagesEditorAndLineAreTheWindowsOwn) {
    PanelCore& core = window->Core();
    EXPECT_FALSE(window->SetpointEditorActive());
    EXPECT_FALSE(window->DownloadPageActive());
    std::size_t row32 = 0;
    while (kEditorRows[row32].number != 32)
        ++row32;
    window->Editor().controls[row32].checked = true;
    window->UncheckSetpoint("32");
    EXPECT_FALSE(window->Editor().controls[row32].checked);
    EXPECT_EQ(host.editorDraws, 1);

    core.MekControlChange(kTabSheetSave);
    EXPECT_TRUE(window->DownloadPageActive());
    window->SavePage().Job().SetSpeedFlag(stationlink::kSpeedHigh);
    link.SetFrame(stationlink::BuildFrame(54, 0x0B, Bytes{128}));
    window->SetAnswerState(stationlink::kAnswerAck);
    window->Idle();
    EXPECT_THAT(line.ops, ElementsAre("purge in", "purge out", "close", "baud 115200", "open"));
}
