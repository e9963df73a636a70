// The panel window's mode pages and download page offscreen, against the simulated controller
// on a pseudo-terminal: status lights and charts from live answers, texts that fit, a download
// into MailMEK, and the download page that cannot be left while a transfer runs.
#include "panel/ui/DownloadPageView.h"
#include "panel/ui/LiveChartView.h"
#include "panel/ui/StatusGroupsView.h"
#include "platform/codec.h"
#include "tests/support/qt/layout_checks.h"
#include "tests/support/qt/panel_window_fixture.h"
#include "tests/support/qt/qt_helpers.h"
#include "tests/support/sim_station.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;
using namespace paneltest;
using panel::TSaveForm;
using ::testing::IsEmpty;
using testsupport::SimStation;

namespace {

struct PagesFixture : WindowFixture {
    // The panel of a started form, once mode 0 is filled.
    TSaveForm* Open(stationlink::TFormConnect& form) {
        form.show();
        if (!qttest::RunEventsUntil([&] { return Filled(form); }, 15s))
            return nullptr;
        return Panel(form);
    }
    // Answers for the shown page have come.
    static bool Answered(const SimStation& station, std::size_t after) {
        return station.Requests().size() > after + 3;
    }
};

} // namespace

TEST_F(PagesFixture, StatusPagesLightTheirButtonsFromLiveAnswers) {
    auto controller = Controller({.telemetry = true});
    std::vector<std::uint8_t> bytes(10, 0);
    bytes[0] = 0x05; // SU1 bits 0 and 2
    bytes[9] = 0x08; // SU10 bit 3
    controller->SetRaw(4, bytes);
    controller->SetParam(2, 18, 0x11); // Код1 bits 0 and 4
    controller->SetParam(2, 19, 0);
    SimStation station(pty, {.devices = {54}, .controller = controller});
    auto form = MakeForm();
    TSaveForm* p = Open(*form);
    ASSERT_NE(p, nullptr);

    std::size_t before = station.Requests().size();
    ClickTab(p, panel::kRej4Sheet);
    ASSERT_EQ(p->MekControl->currentIndex(), panel::kRej4Sheet);
    ASSERT_TRUE(qttest::RunEventsUntil([&] { return p->SUGroups->Button(0, 0)->isEnabled(); }, 5s));
    EXPECT_FALSE(p->SUGroups->Button(0, 1)->isEnabled());
    EXPECT_TRUE(p->SUGroups->Button(0, 2)->isEnabled());
    EXPECT_TRUE(p->SUGroups->Button(9, 3)->isEnabled());
    EXPECT_EQ(p->SUGroups->Group(8)->title(),
              QStringLiteral("Рестарты по сторожевому таймеру (09)"));
    qttest::ProcessPending(); // the page laid out
    EXPECT_THAT(qttest::CutTexts(p->MekControl->widget(panel::kRej4Sheet)), IsEmpty());
    EXPECT_LE(p->MekControl->geometry().bottom(), p->height() - 1);
    EXPECT_THAT(qttest::Outside(p), IsEmpty());
    const int fullHeight = p->height(); // as on page 0
    SaveShot(p, "panel_rej4.png");

    // Mode 2: the converter's groups, and its chart while plotting runs.
    before = station.Requests().size();
    ClickTab(p, panel::kRej2Sheet);
    p->Core().charts.chRej2.plotting = true; // the chart's start button
    ASSERT_TRUE(qttest::RunEventsUntil(
        [&] { return p->chRej2->graph(0)->dataCount() >= 3 && Answered(station, before); }, 10s));
    EXPECT_TRUE(p->FCGroups->Button(0, 0)->isEnabled());
    EXPECT_TRUE(p->FCGroups->Button(0, 4)->isEnabled());
    EXPECT_FALSE(p->FCGroups->Button(1, 0)->isEnabled());
    EXPECT_TRUE(p->chRej2->graph(2)->visible());
    EXPECT_EQ(p->chRej2->graph(1)->name(), QStringLiteral("Imin"));
    qttest::ProcessPending();
    EXPECT_THAT(qttest::CutTexts(p->MekControl->widget(panel::kRej2Sheet)), IsEmpty());
    SaveShot(p, "panel_rej2_lights.png");

    // Mode 3 (the telemetry unit is present): a short window with its chart.
    ClickTab(p, panel::kRej3Sheet);
    p->Core().charts.chRej3.plotting = true;
    ASSERT_TRUE(qttest::RunEventsUntil([&] { return p->chRej3->graph(0)->dataCount() >= 2; }, 10s));
    qttest::ProcessPending(); // the layout of the short window
    EXPECT_LT(p->height(), fullHeight);
    EXPECT_THAT(qttest::Outside(p), IsEmpty());
    EXPECT_THAT(qttest::CutTexts(p->MekControl->widget(panel::kRej3Sheet)), IsEmpty());
    const int rej3Height = p->height();
    SaveShot(p, "panel_rej3.png");

    // Modes 5 and 6: the current-limit curve.
    ClickTab(p, panel::kRej56Sheet);
    ASSERT_TRUE(qttest::RunEventsUntil([&] { return p->Chart1->graph(0)->dataCount() == 3; }, 10s));
    qttest::ProcessPending(); // the layout of the taller window
    // Taller than mode 3's window, yet not the full height.
    EXPECT_GT(p->height(), rej3Height);
    EXPECT_LT(p->height(), fullHeight);
    EXPECT_THAT(qttest::Outside(p), IsEmpty());
    EXPECT_THAT(qttest::CutTexts(p->MekControl->widget(panel::kRej56Sheet)), IsEmpty());
    SaveShot(p, "panel_rej56_curve.png");
}

// The download page downloads the chosen kinds into MailMEK; while a transfer runs, neither a
// click on another tab, nor the keyboard, nor the panel's own page change leaves it.
TEST_F(PagesFixture, DownloadPageDownloadsAndCannotBeLeftDuringATransfer) {
    auto controller = Controller();
    controller->SetSetpoint(42, 17);
    SimStation station(pty, {.devices = {54}, .controller = controller});
    auto form = MakeForm();
    TSaveForm* p = Open(*form);
    ASSERT_NE(p, nullptr);
    const int fullHeight = p->height(); // as on page 0
    ClickTab(p, panel::kTabSheetSave);
    ASSERT_EQ(p->MekControl->currentIndex(), panel::kTabSheetSave);
    panel::DownloadPageView* page = p->TabSheetSave;
    qttest::ProcessPending(); // the layout of the page's window height
    EXPECT_LT(p->height(), fullHeight);
    EXPECT_THAT(qttest::Outside(p), IsEmpty());
    for (QToolButton* b : page->KindButtons)
        EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(page->bbStart->isEnabled());
    EXPECT_FALSE(page->bbReStart->isEnabled());
    EXPECT_EQ(page->Kust->text(), QStringLiteral("17"));

    page->KindButtons[1]->click(); // no technological protocol
    EXPECT_FALSE(page->KindButtons[1]->isChecked());
    // The station holds the transfer after its first block, so that it is seen running: the
    // whole of it takes a few milliseconds over the pseudo-terminal.
    station.SilenceAfterBlocks(1);
    page->bbStart->click();
    const stationlink::TParProt* writer = p->SavePage().Writer();
    ASSERT_TRUE(qttest::RunEventsUntil(
        [&] { return writer->State() == stationlink::kWriterTransferring; }, 10s));
    EXPECT_TRUE(page->bbStop->isEnabled());
    EXPECT_FALSE(page->bbStart->isEnabled());

    ClickTab(p, panel::kTabSheet0);
    EXPECT_EQ(p->MekControl->currentIndex(), panel::kTabSheetSave);
    QTest::keyClick(p->MekControl, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(p->MekControl->currentIndex(), panel::kTabSheetSave);
    p->Core().window.DisplayMode = 2; // the controller reported another mode
    p->Core().window.ModeChanged = 1;
    p->ApplicationEvents1Idle();
    EXPECT_EQ(p->MekControl->currentIndex(), panel::kTabSheetSave);
    EXPECT_EQ(p->Core().ShownPage(), panel::kTabSheetSave);
    SaveShot(p, "panel_download_running.png");
    station.SilenceAfterBlocks(-1); // the repeated request is answered, and the transfer goes on

    ASSERT_TRUE(qttest::RunEventsUntil(
        [&] {
            return writer->State() == stationlink::kWriterFinished &&
                   p->SavePage().Job().SpeedFlag() == 0 && station.Baud() == 9600;
        },
        20s));
    // The page shows the end of the transfer.
    ASSERT_TRUE(qttest::RunEventsUntil([&] { return page->SaveMesto->isEnabled(); }, 10s));
    qttest::ProcessPending();
    const fs::path mail = root / "drive" / "MailMEK";
    const auto size = [&](const char* name) { return fs::file_size(mail / name); };
    EXPECT_EQ(size("Sys_1234.0"), 4 * stationlink::kDataBlockSize);
    EXPECT_EQ(size("Par_1234.0"), 5 * stationlink::kDataBlockSize);
    EXPECT_FALSE(fs::exists(mail / "Tex_1234.0"));
    EXPECT_EQ(page->ProcessPanel->text(), QStringLiteral("100"));
    EXPECT_EQ(page->KindLabels[0]->text(), QStringLiteral("Завершено"));
    EXPECT_TRUE(page->SaveMesto->isEnabled());
    EXPECT_THAT(qttest::CutTexts(page), IsEmpty());
    const QFontMetrics metrics(page->OutFPanel->font());
    for (const QString& line : page->OutFPanel->text().split('\n'))
        EXPECT_LE(metrics.horizontalAdvance(line), page->OutFPanel->contentsRect().width())
            << line.toStdString();
    EXPECT_TRUE(page->OutFPanel->text().endsWith(QStringLiteral("Par_1234.0")));
    SaveShot(p, "panel_download.png");

    // The place names as typed go into the place file; the clear button empties the edits.
    QInputMethodEvent typed; // Cyrillic typed through the input method
    typed.setCommitString(QStringLiteral("Поле"));
    QApplication::sendEvent(page->Mesto, &typed);
    EXPECT_EQ(page->Mesto->text(), QStringLiteral("Поле"));
    EXPECT_EQ(p->Core().display.Mesto, "Поле");
    page->SaveMesto->click();
    EXPECT_FALSE(page->SaveMesto->isEnabled());
    const std::string cp1251 = platform::utf8ToCp1251("Поле");
    const std::vector<std::uint8_t> field(cp1251.begin(), cp1251.end());
    const auto place = testsupport::ReadBytes(mail / "Setup_1234.0");
    EXPECT_NE(std::search(place.begin(), place.end(), field.begin(), field.end()), place.end());
    page->BitBtn3->click();
    EXPECT_TRUE(page->Mesto->text().isEmpty());
    EXPECT_TRUE(page->Kust->text().isEmpty());

    // Over: the page may be left, and the writer goes with it.
    ClickTab(p, panel::kTabSheet0);
    EXPECT_EQ(p->MekControl->currentIndex(), panel::kTabSheet0);
    EXPECT_EQ(p->SavePage().Writer(), nullptr);
}

// The download folder may be shared: a link planted at the place file's name is not written
// through, and a box names the file.
TEST_F(PagesFixture, APlaceFileNameHoldingALinkIsRefusedWithABox) {
    auto controller = Controller();
    SimStation station(pty, {.devices = {54}, .controller = controller});
    auto form = MakeForm();
    TSaveForm* p = Open(*form);
    ASSERT_NE(p, nullptr);
    ClickTab(p, panel::kTabSheetSave);
    const stationlink::TParProt* writer = p->SavePage().Writer();
    ASSERT_NE(writer, nullptr);
    testsupport::WriteText(root / "victim", "kept");
    fs::create_symlink(root / "victim", writer->PlaceFile());
    messages.shown.clear();
    p->TabSheetSave->SaveMesto->click();
    ASSERT_TRUE(qttest::RunEventsUntil([&] { return !messages.shown.empty(); }, 5s));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Ошибка записи файла " + writer->PlaceFile().string() +
                                          ": это символьная ссылка, запись через неё запрещена");
    EXPECT_EQ(testsupport::ReadText(root / "victim"), "kept");
    qttest::RunEventsFor(100ms);
    EXPECT_EQ(messages.shown.size(), 1u); // said once
}
