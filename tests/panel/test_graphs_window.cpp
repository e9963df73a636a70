// The panel window's shortcuts, page guard, chart buttons, tarring page and diagram offscreen:
// Alt with the keys of a Latin and of a Russian layout, the tab bar asking before it changes
// the page, and pictures of the pages to look at.
#include "link/Frame.h"
#include "panel/ui/LiveChartView.h"
#include "tests/panel/exchange_rig.h"
#include "tests/panel/fields_fixture.h"
#include "tests/support/qt/qt_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace paneltest;
using namespace panel;

namespace {

struct GraphsWindow : OperatorFields {
    // Alt with the key `code` on the widget that has the keyboard.
    void Alt(std::uint32_t code, Qt::KeyboardModifiers more = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : p;
        // The text a Russian layout types with the key, so that Qt's own mnemonics see it too.
        const QString text = QString(QChar(static_cast<char16_t>(code))).toLower();
        QTest::sendKeyEvent(QTest::Click, target, static_cast<Qt::Key>(code), text,
                            Qt::AltModifier | more);
    }
    void ClickTab(int index) {
        QTabBar* bar = p->MekControl->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    std::size_t Count(int kind) const {
        std::size_t n = 0;
        for (const QueuedCommand& c : Queued(queue))
            n += c.kind == kind ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(GraphsWindow, ShortcutsActOnceOnALatinAndARussianLayout) {
    Know();
    // The station stands in manual mode: the motor commands are open.
    link.SetFrame(stationlink::BuildFrame(54, 0x64, std::vector<std::uint8_t>(99, 0)));
    p->WindowCore().SetAnswerState(stationlink::kAnswerParameters);
    p->ApplicationEvents1Idle();
    ASSERT_TRUE(p->StartBtn->isEnabled());
    p->activateWindow();
    p->Par0->setFocus();
    queue.Clear();
    Alt(0x41F); // П: start
    EXPECT_EQ(Count(5), 1u);
    Alt('G');
    EXPECT_EQ(Count(5), 2u);
    Alt(0x43F, Qt::ShiftModifier); // п with Shift
    EXPECT_EQ(Count(5), 3u);
    Alt(0x417); // З: set points asked for, on page 0 whatever the button's state
    EXPECT_EQ(Count(1), 1u);

    // Two tabs carry "&3": Alt+3 shows the set-point editor, only when its tab is visible.
    p->Core().display.TabVisible[kRej3Sheet] = true;
    p->Refresh();
    Alt('3');
    EXPECT_EQ(p->Core().ShownPage(), kTabSheet0);
    LogIn("1111");
    ASSERT_TRUE(p->MekControl->isTabVisible(kSetupSheet));
    Alt('3');
    EXPECT_EQ(p->Core().ShownPage(), kSetupSheet);
    EXPECT_EQ(p->MekControl->currentIndex(), kSetupSheet);

    Alt('2');
    EXPECT_EQ(p->Core().ShownPage(), kRej2Sheet);
    QTest::sendKeyEvent(QTest::Click, p->MekControl, Qt::Key_4, QStringLiteral("4"),
                        Qt::AltModifier | Qt::KeypadModifier);
    EXPECT_EQ(p->Core().ShownPage(), kRej2Sheet);
    Alt(0x421); // С: stop is disabled while the motor stands
    EXPECT_EQ(Count(6), 0u);
    Alt('0');
    EXPECT_EQ(p->Core().ShownPage(), kTabSheet0);
    EXPECT_EQ(beeps, 0);
}

TEST_F(GraphsWindow, EveryRouteToAnotherPageAsksTheGuardFirst) {
    // Version unknown: no click, wheel or key changes the page, and nothing flickers to it.
    int changes = 0;
    QObject::connect(p->MekControl, &QTabWidget::currentChanged, [&] { ++changes; });
    ClickTab(kRej2Sheet);
    QWheelEvent wheel(QPointF(10, 5), p->MekControl->tabBar()->mapToGlobal(QPointF(10, 5)),
                      QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(p->MekControl->tabBar(), &wheel);
    QTest::keyClick(p->MekControl, Qt::Key_Tab, Qt::ControlModifier);
    p->MekControl->tabBar()->setFocus();
    QTest::keyClick(p->MekControl->tabBar(), Qt::Key_Right);
    Alt('2');
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(p->Core().ShownPage(), kTabSheet0);

    // Known: each route changes the page once, through the guard (which drops the answer).
    Know();
    p->Core().window.AnswerState = 2;
    ClickTab(kRej2Sheet);
    EXPECT_EQ(p->Core().ShownPage(), kRej2Sheet);
    EXPECT_EQ(p->Core().window.AnswerState, 0);
    QTest::keyClick(p->MekControl, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(p->Core().ShownPage(), p->MekControl->currentIndex());
    EXPECT_NE(p->Core().ShownPage(), kRej2Sheet);
    EXPECT_EQ(changes, 2);
}

TEST_F(GraphsWindow, ChartButtonsTarringAndDiagramPages) {
    Know();
    PanelCore& core = p->Core();
    // Page 0's charts: the page widens below both grids.
    p->DopControl->setCurrentIndex(kGrafSheet);
    EXPECT_EQ(core.display.DopPage, kGrafSheet);
    EXPECT_EQ(p->DopControl->width(), 1000);
    const TSaveForm::ChartButtons& b = p->GraphButtons[kGraphPage0];
    EXPECT_TRUE(b.GrOn->isEnabled());
    EXPECT_FALSE(b.GrOff->isEnabled());
    b.GrOn->click();
    EXPECT_FALSE(b.GrOn->isEnabled());
    EXPECT_FALSE(b.ReSetGr->isEnabled());
    EXPECT_TRUE(b.GrOff->isEnabled());
    LiveChart& chart = core.charts.chGraf;
    const std::int64_t t0 = 1'700'000'000'000;
    for (int i = 0; i < 40; ++i)
        for (std::size_t s = 0; s < 3; ++s)
            chart.series[s].points.push_back(
                {t0 + i * 2000, 100.0 * static_cast<double>(s + 1) + (i % 7) * 3});
    chart.bottom = {false, static_cast<double>(t0), static_cast<double>(t0 + 80'000), 1, ""};
    chart.left = {false, 80, 340, 20, chart.left.title};
    chart.Changed();
    p->Refresh();
    SaveShot(p, "panel_graphs.png");
    b.GrOff->click();
    EXPECT_TRUE(b.GrOn->isEnabled());
    b.BtnClear->click();
    EXPECT_TRUE(chart.series[0].points.empty());

    // The tarring page, shown for the operator with the second code.
    core.ShowRizTab(true);
    p->Refresh();
    p->DopControl->setCurrentIndex(kRizSheet);
    EXPECT_EQ(p->DopControl->width(), 486);
    EXPECT_EQ(core.window.DisplayMode, 1);
    queue.Clear();
    // Until the controller says it is in mode 1 the start is refused, and the page says why.
    p->BtnStartRiz->click();
    EXPECT_FALSE(p->BtnStartRiz->isChecked());
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(p->RizNote->text(),
              QStringLiteral("Станция не подтвердила режим тарировки: пуск не передан"));
    SaveShot(p, "panel_tarring_refused.png");
    testsupport::SimController controller(testsupport::ShippedMekTables());
    controller.SetSetpoint(kSetpointMode, 1);
    link.SetFrame(controller.SetpointFrame());
    p->WindowCore().SetAnswerState(stationlink::kAnswerSetpoints);
    p->ApplicationEvents1Idle();
    EXPECT_TRUE(p->RizNote->text().isEmpty());
    p->BtnStartRiz->click();
    EXPECT_TRUE(p->BtnStartRiz->isChecked());
    EXPECT_EQ(Queued(queue), (std::vector<QueuedCommand>{{5, 1, 0, 11}}));
    core.display.Riz = "312";
    p->Refresh();
    SaveShot(p, "panel_tarring.png");
    p->BtnOutRiz->click();
    EXPECT_EQ(p->DopControl->currentIndex(), kBtnSheet);
    EXPECT_EQ(core.window.DisplayMode, 0);

    // The diagram: three slices from the next answers.
    p->DopControl->setCurrentIndex(kDiagramSheet);
    EXPECT_EQ(core.unit.PieBudget, 3);
    core.charts.AddPieSlice("1234", "Наработка ВД", platform::clYellow);
    core.charts.AddPieSlice("310", "Время простоя", platform::clBlue);
    core.charts.AddPieSlice("56", "Время в аварии", platform::clRed);
    p->Refresh();
    SaveShot(p, "panel_diagram.png");
    p->BitBtn6->click();
    EXPECT_TRUE(core.charts.chDiagramm.slices.empty());

    // Mode 2's chart with its buttons beside the status groups.
    p->MekControl->setCurrentIndex(kRej2Sheet);
    EXPECT_TRUE(p->GraphButtons[kGraphMode2].GrOn->isVisible());
    SaveShot(p, "panel_rej2_buttons.png");
}
