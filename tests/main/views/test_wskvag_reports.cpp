// The reports launched from the per-well window offscreen: the full protocol in both forms, the
// parameter protocol, the chart report; the empty-period message, the refusal during a load and
// the snapshot that a reload leaves alone.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/views/ui/WPrev.h"
#include "tests/main/views/wskvag_fixture.h"
#include "tests/support/qt/qt_helpers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QToolButton>
#include <qcustomplot.h>

#include <gtest/gtest.h>

using namespace info;
using namespace viewstest;

namespace {

class WSkvagReports : public WSkvagFixture {
protected:
    // The preview once its pages are counted.
    TWPrev& Counted() {
        EXPECT_TRUE(w->WPrev);
        EXPECT_TRUE(qttest::PollUntil([&] { return w->WPrev && w->WPrev->PagesCounted; }));
        return *w->WPrev;
    }
    // Every text of every page.
    static std::vector<std::string> AllTexts(ReportDocument& d) {
        std::vector<std::string> texts;
        for (int n = 1; n <= d.Layout().CountPages(); ++n)
            for (const PageText& t : d.Layout().Page(n).texts)
                texts.push_back(t.text);
        return texts;
    }
    static long CountDates(ReportDocument& d) {
        long n = 0;
        for (const std::string& t : AllTexts(d))
            n += t.starts_with("01.02.2010 ");
        return n;
    }
    void Reload(const char* from, const char* to) {
        w->FromTime->setText(from);
        w->ToTime->setText(to);
        w->aReloadDbDataExecute();
    }
};

TEST_F(WSkvagReports, FullProtocolFromItsButtonInBothForms) {
    station();
    openAndLoad();
    EXPECT_EQ(w->WPrev, nullptr); // made at the first report
    const int gridRow = 5;
    w->DBGridFullProtocol->selectRow(gridRow);
    w->tbtFullProtReport->click();
    TWPrev& prev = Counted();
    EXPECT_TRUE(prev.isVisible());
    EXPECT_EQ(prev.windowTitle(), "Отчёт :: Протокол работы");
    EXPECT_FALSE(prev.BtSave->isHidden());
    EXPECT_EQ(prev.SaveFolder, Cfg->OutDir);
    EXPECT_EQ(w->DBGridFullProtocol->currentIndex().row(), gridRow); // the grid keeps its row
    const std::shared_ptr<ReportDocument> kept = prev.Prev->Document();
    ReportDocument& full = *kept;
    EXPECT_TRUE(full.Definition().page.landscape);
    const ReportPage page = full.Layout().Page(1);
    EXPECT_TRUE(page.Find("Куст 12. Скважина 3. КСУ. "));
    EXPECT_TRUE(page.Find("c 01.02.10  08:00:00  по 01.02.10  11:19:30 "));
    EXPECT_TRUE(page.Find("tос С°"));
    // The rows the full protocol grid holds, no more and no fewer.
    EXPECT_EQ(full.Layout().CountPages() > 1, true);
    long rows = 0;
    w->Protocols().ForEachFullProtocolRow(*DM, [&](const WorkRow& r) {
        if (FullRowRules(r.Id.value_or(0), r.Name, r.Par).detailEv > 0)
            ++rows;
    });
    EXPECT_EQ(CountDates(full), rows);
    prev.BtExitClick();

    w->aShowFullProtBrief->trigger();
    ReportDocument& brief = *Counted().Prev->Document();
    EXPECT_FALSE(brief.Definition().page.landscape);
    EXPECT_FALSE(brief.Layout().Page(1).Find("tос С°"));
    EXPECT_TRUE(brief.Layout().Page(1).Find("t2 С°"));
    EXPECT_EQ(CountDates(brief), CountDates(full));
    Counted().BtExitClick();
}

TEST_F(WSkvagReports, ParameterProtocolListsEveryParRowOfThePeriodAndKeepsItsSnapshot) {
    station();
    openAndLoad();
    // The parameter records (Id 300) left out of the full protocol as an event choice would.
    w->Session().ParFilter = ParFilterOf({300});
    w->Session().EventTableStale = true;
    Reload("09:00", "09:59");
    std::int64_t inPeriod = 0, keptOut = 0;
    DM->ForEachWork(WorkTable::Par, w->GetFiltr().Filter("DT"), [&](const WorkRow& r) {
        ++inPeriod;
        keptOut += r.Id == 300;
    });
    ASSERT_GT(keptOut, 0);
    std::int64_t fullParRows = 0;
    w->Protocols().ForEachFullProtocolRow(*DM,
                                          [&](const WorkRow& r) { fullParRows += r.Id == 300; });
    EXPECT_EQ(fullParRows, 0);
    w->aShowParamProtocol->trigger();
    TWPrev& prev = Counted();
    EXPECT_EQ(prev.windowTitle(), "Отчёт :: Протокол параметров");
    const std::shared_ptr<ReportDocument> document = prev.Prev->Document();
    EXPECT_EQ(CountDates(*document), inPeriod);
    EXPECT_TRUE(document->Layout().Page(1).Find("c 01.02.10  09:00:00  по 01.02.10  09:59:30 "));
    const int pages = document->Layout().PageCount();

    // A reload of another period leaves the previewed report as it was taken.
    Reload("08:00", "11:19");
    EXPECT_EQ(prev.Prev->Document(), document);
    EXPECT_EQ(document->Layout().PageCount(), pages);
    EXPECT_EQ(CountDates(*document), inPeriod);
    EXPECT_TRUE(document->Layout().Page(1).Find("c 01.02.10  09:00:00  по 01.02.10  09:59:30 "));
    prev.BtExitClick();

    w->aShowParamProtBrief->trigger();
    ReportDocument& brief = *Counted().Prev->Document();
    EXPECT_FALSE(brief.Definition().page.landscape);
    EXPECT_FALSE(brief.Layout().Page(1).Find("tос, С°"));
    Counted().BtExitClick();
}

TEST_F(WSkvagReports, AnEmptyPeriodOrALoadGivesNoPreview) {
    station();
    openAndLoad();
    Reload("20:00", "20:30");
    for (QAction* a : {w->aShowFullProtocol, w->aShowParamProtocol}) {
        script.shown.clear();
        a->trigger();
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].text, "  За выбранный период нет данных ");
        EXPECT_EQ(script.shown[0].caption, "Сообщение");
        EXPECT_TRUE(!w->WPrev || !w->WPrev->isVisible());
    }
    script.shown.clear();
    w->BtPrnClick(); // its button is disabled without points; the handler refuses too
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, "  За выбранный период нет данных ");
    EXPECT_TRUE(!w->WPrev || !w->WPrev->isVisible());

    Reload("08:00", "11:19");
    script.shown.clear();
    w->Session().Busy = true; // a load is running
    w->aShowFullProtocol->trigger();
    w->aShowParamProtBrief->trigger();
    w->BtPrnClick();
    w->Session().Busy = false;
    EXPECT_TRUE(script.shown.empty());
    EXPECT_TRUE(!w->WPrev || !w->WPrev->isVisible());
}

TEST_F(WSkvagReports, ChartReportCoversTheZoomedSpanOfTheChartsShown) {
    station();
    openAndLoad();
    const double from = w->Charts().Data().x[40], to = w->Charts().Data().x[80];
    w->Zoom(from, to);
    w->BtPrn->click();
    TWPrev& prev = Counted();
    EXPECT_EQ(prev.windowTitle(), "Отчёт :: Графики параметров");
    EXPECT_TRUE(prev.BtSave->isHidden());
    ReportDocument& d = *prev.Prev->Document();
    EXPECT_EQ(d.Layout().PageCount(), 1);
    const ChartReport& charts = *d.Charts();
    EXPECT_DOUBLE_EQ(charts.time.min, from);
    EXPECT_DOUBLE_EQ(charts.time.max, to);
    const ReportPage page = d.Layout().Page(1);
    EXPECT_TRUE(page.Find(ChartPeriodText({from, to})));
    EXPECT_EQ(page.charts.size(), 8u); // every chart drawn, and the time strip
    // Channels switched off leave their bands out: the speed alone fills the column.
    prev.BtExitClick();
    for (int row = 1; row < kChannelCount; ++row)
        w->ShowLine->item(row)->setCheckState(Qt::Unchecked);
    for (QCheckBox* box : w->TmsBox)
        box->click();
    w->BtPrn->click();
    ASSERT_TRUE(qttest::PollUntil([&] { return w->WPrev->PagesCounted; }));
    const ReportPage speed = w->WPrev->Prev->Document()->Layout().Page(1);
    ASSERT_EQ(speed.charts.size(), 2u);
    EXPECT_EQ(speed.charts[0].chart, static_cast<int>(Chart::DBChart3));
    EXPECT_DOUBLE_EQ(speed.charts[0].box.h, 560);
    w->WPrev->BtExitClick();
}

// A preview left behind the per-well window, or minimised, comes to the front maximised with the
// next report, with the focus.
TEST_F(WSkvagReports, TheNextReportBringsThePreviewToTheFront) {
    station();
    openAndLoad();
    for (const bool minimised : {false, true}) {
        SCOPED_TRACE(minimised ? "minimised" : "behind");
        w->tbtFullProtReport->click();
        TWPrev& prev = Counted();
        if (minimised)
            prev.showMinimized();
        w->activateWindow();
        ASSERT_TRUE(qttest::PollUntil([&] { return QApplication::activeWindow() == w.get(); }));
        w->BtPrn->click();
        EXPECT_TRUE(qttest::PollUntil([&] { return QApplication::activeWindow() == &prev; }));
        EXPECT_TRUE(prev.isVisible());
        EXPECT_FALSE(prev.isMinimized());
        EXPECT_TRUE(prev.isMaximized());
        Counted().BtExitClick();
    }
}

} // namespace
