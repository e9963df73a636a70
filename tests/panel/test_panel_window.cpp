// Mek's panel window offscreen: the connection window opens it when the simulated controller
// answers on a pseudo-terminal, and it fills from live answers.
#include "link/Rs.h"
#include "link/ui/FormConnect.h"
#include "panel/Answers.h"
#include "panel/ui/Mekushka.h"
#include "platform/qt/messages.h"
#include "tests/support/qt/panel_window_fixture.h"
#include "tests/support/qt/qt_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

using namespace std::chrono_literals;
using namespace paneltest;
using panel::PadLeft;
using panel::TSaveForm;
using ::testing::HasSubstr;
using testsupport::SimFrame;
using testsupport::SimStation;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every numbered row of a grid shows a value.
bool ValuesShown(const panel::ColorGridView* view) {
    const panel::TColorStringGrid& g = view->Grid();
    for (int r = 1; r < g.RowCount(); ++r)
        if (!g.Cell(0, r).empty() && g.Cell(2, r).empty())
            return false;
    return g.RowCount() > 2;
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
    EXPECT_EQ(form->Link().window, &p->WindowCore());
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

// Every text the grids show fits its column in the panel's font: nothing is cut off.
TEST_F(WindowFixture, GridTextsFitTheirColumns) {
    auto controller = Controller();
    SimStation station(pty, {.devices = {54}, .controller = controller});
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(qttest::RunEventsUntil([&] { return Filled(*form); }, 15s));
    TSaveForm* p = Panel(*form);
    // Visit every page with a grid, so that each grid is prepared and shows its values.
    const std::pair<int, std::vector<const panel::ColorGridView*>> pages[] = {
        {panel::kRej2Sheet, {p->Par2}},
        {panel::kRej56Sheet, {p->Par5, p->Par6}},
        {panel::kTabSheet0, {p->Par0, p->Ustavky}}};
    for (const auto& [page, grids] : pages) {
        p->MekControl->setCurrentIndex(page);
        ASSERT_TRUE(
            qttest::RunEventsUntil([&] { return std::ranges::all_of(grids, ValuesShown); }, 15s))
            << "page " << page;
        qttest::ProcessPending(); // the layout of the page's window height
        if (page == panel::kRej56Sheet)
            SaveShot(p, "panel_rej56.png");
        if (page == panel::kRej2Sheet)
            SaveShot(p, "panel_rej2.png");
    }
    const QFontMetrics metrics(p->Par0->font());
    for (const panel::ColorGridView* view : {p->Ustavky, p->Par0, p->Par2, p->Par5, p->Par6}) {
        const panel::TColorStringGrid& g = view->Grid();
        ASSERT_GT(g.RowCount(), 2);
        for (int r = 0; r < g.RowCount(); ++r)
            for (int c = 0; c < g.ColCount(); ++c) {
                const QString text = QString::fromStdString(g.Cell(c, r));
                EXPECT_LE(metrics.horizontalAdvance(text) + 4, view->columnWidth(c))
                    << text.toStdString() << " (column " << c << ")";
            }
    }
    // The page control and the status group lie inside the window.
    EXPECT_LE(p->MekControl->geometry().bottom(), p->height() - 1);
}

TEST_F(WindowFixture, ClosingThePanelEndsTheProgram) {
    SimStation station(pty, {.devices = {54}, .controller = Controller()});
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(qttest::RunEventsUntil([&] { return Panel(*form) != nullptr; }, 10s));
    Panel(*form)->close();
    EXPECT_EQ(Panel(*form)->ModalResult(), 99);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0); // the connection window closed and ended the loop
}

// Without its description tables the panel opens, says so, and keeps serving the link; the
// tables are never written.
TEST_F(WindowFixture, MissingTablesAreReportedAndThePanelGoesOn) {
    fs::remove_all(root / "prog" / "Tables");
    auto controller = Controller();
    controller->SetFault(56);
    SimStation station(pty, {.devices = {54}, .controller = controller});
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(qttest::RunEventsUntil([&] { return !messages.shown.empty(); }, 10s));
    EXPECT_THAT(messages.shown[0].text, HasSubstr("Не найдены таблицы описания МЕК"));
    EXPECT_EQ(messages.shown[0].icon, platform::MsgIcon::Error);
    TSaveForm* p = Panel(*form);
    ASSERT_NE(p, nullptr);
    const std::size_t before = station.Requests().size();
    ASSERT_TRUE(
        qttest::RunEventsUntil([&] { return station.Requests().size() > before + 3; }, 10s));
    EXPECT_TRUE(p->isVisible());
    EXPECT_FALSE(p->InPanel->text().isEmpty());
    EXPECT_TRUE(p->ErrPanel->isVisible());
    EXPECT_EQ(p->Par0->model()->rowCount(), 2);
}

TEST_F(WindowFixture, PanelNeverWritesItsTables) {
    const fs::path db = root / "prog" / "Tables" / "mek.db";
    std::ifstream in(db, std::ios::binary);
    const std::string before{std::istreambuf_iterator<char>(in), {}};
    {
        SimStation station(pty, {.devices = {54}, .controller = Controller()});
        auto form = MakeForm();
        form->show();
        ASSERT_TRUE(qttest::RunEventsUntil([&] { return Filled(*form); }, 15s));
    }
    std::ifstream again(db, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), before);
}

// Each panel of a run is made by the same factory: the second one starts from the default
// graph selections, prepares its grids again and accepts no codes of the first.
TEST_F(WindowFixture, SecondPanelOfTheRunStartsAfresh) {
    stationlink::LinkState link;
    stationlink::tCollectionCmd queue(link);
    stationlink::tParam param;
    stationlink::TRS port;
    const stationlink::DeviceLinks links{link,         queue, param, port, root / "prog" / "mek",
                                         root / "work"};
    const stationlink::PanelFactory factory = panel::MekPanelFactory();
    auto first = factory(links);
    auto* p1 = dynamic_cast<TSaveForm*>(first.get());
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(link.window, &p1->WindowCore());
    EXPECT_EQ(p1->Core().Ustavky.Cell(1, 2), "Скорость вращения ВД");
    panel::UnitState& unit = p1->Core().unit;
    EXPECT_EQ(unit.IconUp, (root / "work" / "Ico" / "Hand.BMP").string());
    unit.PageGraphSet[panel::kGraphPage0].set(30);
    unit.DeviceCode1 = 4321;
    first.reset();
    EXPECT_EQ(link.window, nullptr);
    queue.Clear();
    auto second = factory(links);
    auto* p2 = dynamic_cast<TSaveForm*>(second.get());
    EXPECT_EQ(&p2->Core().unit, &unit);
    EXPECT_EQ(unit.PageGraphSet[panel::kGraphPage0], panel::ParamSet().set(1).set(2).set(3));
    EXPECT_FALSE(unit.IsValidCode(4321));
    EXPECT_EQ(p2->Core().Ustavky.Cell(1, 2), "Скорость вращения ВД");
    EXPECT_EQ(queue.Count(), 2u); // current information and passwords again
}
