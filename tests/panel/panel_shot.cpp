// Renders Mek's windows offscreen against the simulated controller on a pseudo-terminal, for
// looking at them. Not part of the test run: `SL_SHOT_DIR=<folder> panel_shot` writes there
// connect.png (the connection window searching), panel.png (mode 0 and the set points),
// panel-lights.png (the converter's status lights and live chart), setpoints.png (the set-point
// editor after a log-in) and download.png (the download page after a download).
#include "panel/ui/DownloadPageView.h"
#include "panel/ui/LiveChartView.h"
#include "panel/ui/SetupSheet.h"
#include "tests/support/qt/panel_window_fixture.h"
#include "tests/support/qt/qt_helpers.h"
#include "tests/support/sim_station.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;
using namespace paneltest;
using panel::TSaveForm;
using testsupport::SimStation;

namespace {

struct PanelShots : WindowFixture {
    void Shoot(QWidget* w, const char* name) {
        const char* dir = std::getenv("SL_SHOT_DIR");
        const fs::path out = dir && *dir ? fs::path(dir) : BinDir().parent_path();
        qttest::RunEventsFor(100ms);
        EXPECT_TRUE(w->grab().save(QString::fromStdString((out / name).string()))) << name;
    }
    static bool Until(const std::function<bool()>& done) {
        return qttest::RunEventsUntil(done, 15s);
    }
};

} // namespace

TEST_F(PanelShots, MekWindows) {
    auto controller = Controller();
    controller->SetState(0x05); // running, manual, right
    controller->SetSetpoint(42, 17);
    std::vector<std::uint8_t> bytes(10, 0);
    bytes[0] = 0x05;
    controller->SetRaw(4, bytes);
    controller->SetParam(2, 18, 0x11);
    controller->SetParam(2, 19, 0);
    auto form = MakeForm();
    form->show();
    // Nobody answers yet: the window searches.
    qttest::RunEventsFor(1500ms);
    Shoot(form.get(), "connect.png");

    SimStation station(pty, {.devices = {54}, .controller = controller});
    ASSERT_TRUE(Until([&] { return Filled(*form); }));
    TSaveForm* p = Panel(*form);
    Shoot(p, "panel.png");

    ClickTab(p, panel::kRej2Sheet);
    p->Core().charts.chRej2.plotting = true; // the chart's start button
    // A minute of a slowly changing speed and phase currents, so the chart has lines to show.
    for (int second = 0; second < 60; ++second) {
        const int wave = second % 20 < 10 ? second % 10 : 10 - second % 10;
        controller->SetParam(2, 1, static_cast<std::uint32_t>(2850 + 12 * wave));
        controller->SetParam(2, 5, static_cast<std::uint32_t>(22 + wave / 3));
        controller->SetParam(2, 6, static_cast<std::uint32_t>(27 + wave / 2));
        qttest::RunEventsFor(1s);
    }
    ASSERT_GE(p->chRej2->graph(0)->dataCount(), 12);
    Shoot(p, "panel-lights.png");

    ClickTab(p, panel::kTabSheet0);
    p->PasswordEdit->setFocus();
    QTest::keyClicks(p->PasswordEdit, QStringLiteral("1111"));
    QTest::keyClick(p->PasswordEdit, Qt::Key_Return);
    ASSERT_TRUE(Until([&] { return controller->LoginLevel() == 2; }));
    ClickTab(p, panel::kSetupSheet);
    ASSERT_TRUE(Until([&] {
        return std::ranges::any_of(
            p->SetupSheet->rows, [](const auto& r) { return r.edit && !r.edit->text().isEmpty(); });
    }));
    Shoot(p, "setpoints.png");

    ClickTab(p, panel::kTabSheetSave);
    panel::DownloadPageView* page = p->TabSheetSave;
    page->bbStart->click();
    const stationlink::TParProt* writer = p->SavePage().Writer();
    ASSERT_TRUE(Until([&] {
        return writer->State() == stationlink::kWriterFinished &&
               p->SavePage().Job().SpeedFlag() == 0;
    }));
    Shoot(p, "download.png");
}
