// Insulation tarring, the chart buttons and grid clicks, the diagram and the page guard, against
// the simulated controller without a display.
#include "panel/DownloadPage.h"
#include "panel/Keyboard.h"
#include "tests/panel/operator_rig.h"

#include <gtest/gtest.h>

using namespace panel;
using namespace paneltest;

namespace {

// Font colour of a grid cell whose row is in the chart selection; a freed or refused row is
// expected to read clBlack instead.
constexpr TColor kChosen = 0xA703E4;

// A page that may or may not be left, as the download page during a transfer.
struct BusyPage : PanelPage {
    // CanLeave reads this afresh at each question, so a test can flip it while the page is already
    // attached and shown.
    bool busy = false;
    void PageShow() override {}
    void PageHide() override {}
    bool CanLeave() const override { return !busy; }
};

// The rig started up, on page `page`.
void StartOn(ExchangeRig& rig, int page) {
    // The ASSERT macros return from the function they stand in, which is why this helper has to
    // return void. Page 0 needs no SelectPage because start-up already ends there, and the last
    // check confirms it.
    rig.StartUp();
    // A known controller version comes first: while it is still 0 the page guard refuses the
    // SelectPage below.
    ASSERT_NE(rig.core->window.ControllerVersion, 0);
    if (page != kTabSheet0) {
        ASSERT_TRUE(rig.core->SelectPage(page));
    }
    ASSERT_EQ(rig.core->ShownPage(), page);
}

// Lists the set bits in ascending order, so a failed comparison prints parameter numbers: bits 1,
// 5 and 6 give {1, 5, 6}.
std::vector<int> Selection(const ParamSet& set) {
    std::vector<int> out;
    for (std::size_t i = 0; i < set.size(); ++i)
        if (set.test(i))
            out.push_back(static_cast<int>(i));
    return out;
}

} // namespace

// ---------------------------------------------------------------- the page guard

TEST(PageGuard, CodeAndOperatorChangesObeyTheSameGuard) {
    struct Case {
        const char* name;
        bool versionKnown;
        bool downloadBusy;
        bool allowed;
    };
    const Case cases[] = {
        {"version not yet known", false, false, false},
        {"transfer running on the download page", true, true, false},
        {"download page idle", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeRig rig;
        BusyPage download;
        rig.core->AttachPage(kTabSheetSave, &download);
        // Without StartOn the version stays unknown, which is the first case; the core then
        // remains on the page it was built with.
        if (c.versionKnown)
            StartOn(rig, kTabSheetSave);
        download.busy = c.downloadBusy;
        // Taken before either attempt, because a refused SelectPage has to leave this page shown.
        const int from = rig.core->ShownPage();
        // A non-zero marker: a permitted change resets it to 0, while a refused one must leave the
        // 2 untouched.
        rig.core->window.AnswerState = 2;
        rig.host.pages.clear();
        // The operator's route (the tab bar asks) and the panel's own (SelectPage).
        EXPECT_EQ(rig.core->MekControlChanging(kRej2Sheet), c.allowed);
        EXPECT_EQ(rig.core->window.AnswerState, c.allowed ? 0 : 2);
        // The permitted first route has zeroed the state, so it is set again to give the second
        // route the same starting point.
        rig.core->window.AnswerState = 2;
        EXPECT_EQ(rig.core->SelectPage(kRej4Sheet), c.allowed);
        EXPECT_EQ(rig.core->ShownPage(), c.allowed ? kRej4Sheet : from);
        // The host's list was emptied after start-up, so an entry here comes from the attempts
        // above; a refusal must not reach the host at all.
        EXPECT_EQ(rig.host.pages.empty(), !c.allowed);
    }
}

TEST(PageGuard, LeavingTheModePageDropsOnlyItsModeRequests) {
    ExchangeRig rig;
    StartOn(rig, kRej56Sheet);
    // Start-up and opening the page may have queued commands of their own; the list below has to
    // hold just the ones added here.
    rig.queue.Clear();
    rig.queue.Add(6, 0, 11, 0);  // stop
    rig.queue.Add(7, 45, 12, 6); // the page's next mode
    rig.queue.Add(5, 0, 11, 0);  // start
    rig.queue.Add(4, 4, 11, 0);  // reverse
    // A second request for set point 45, placed behind other commands, shows that leaving drops
    // each such request and not just the first one found.
    rig.queue.Add(7, 45, 12, 5);
    rig.queue.Add(7, 3, 12, 250); // a set point
    ASSERT_TRUE(rig.core->MekControlChanging(kTabSheet0));
    // The survivors keep their order. QueuedCommand holds the last two values the other way round
    // from Add: Add(4, 4, 11, 0) reads back as {4, 4, 0, 11}. Set point 3 has the same kind 7 as
    // the mode requests and stays, so the filter must look at the number too.
    EXPECT_EQ(Queued(rig.queue),
              (std::vector<QueuedCommand>{
                  {6, 0, 0, 11}, {5, 0, 0, 11}, {4, 4, 0, 11}, Setpoint(3, 250)}));
}

TEST(PageGuard, LeavingAChartPageKeepsItsSelectionForTheNextShow) {
    struct Case {
        int page;
        GraphPage graphs;
        int row;
    };
    for (const Case& c : {Case{kTabSheet0, kGraphPage0, 2}, Case{kRej2Sheet, kGraphMode2, 5},
                          Case{kRej3Sheet, kGraphMode3, 3}}) {
        SCOPED_TRACE(c.page);
        ExchangeRig rig;
        rig.core->display.TabVisible[kRej3Sheet] = true;
        StartOn(rig, c.page);
        TColorStringGrid& grid = c.page == kTabSheet0   ? rig.core->Par0
                                 : c.page == kRej2Sheet ? rig.core->Par2
                                                        : rig.core->Par3;
        const ParamSet before = rig.unit->EditedGraphSet;
        rig.core->Par0DblClick(grid, c.row); // a chosen row leaves the selection
        // A point put in by hand, so that the empty series checked after leaving proves that the
        // chart was cleared.
        rig.core->charts.ActiveChart->series[0].points.push_back({1, 1});
        ASSERT_TRUE(rig.core->SelectPage(kRej4Sheet));
        ParamSet expected = before;
        // The row number doubles as the bit number. On mode 2, {1, 5, 6} with row 5 flipped
        // becomes {1, 6}.
        expected.flip(static_cast<std::size_t>(c.row));
        // ReSetGrClick was not called, so what is stored on leaving is the edited selection, even
        // though it had not been applied to the chart.
        EXPECT_EQ(Selection(rig.unit->PageGraphSet[c.graphs]), Selection(expected));
        EXPECT_TRUE(rig.core->charts.Chart(c.graphs).series[0].points.empty());
        ASSERT_TRUE(rig.core->SelectPage(c.page)); // shown again with the stored selection
        EXPECT_EQ(Selection(rig.unit->AppliedGraphSet), Selection(expected));
    }
}

// ---------------------------------------------------------------- display mode

TEST(DisplayModeRequest, TheCurrentModeQueuesNothingAndKeepsTheAnswer) {
    ExchangeRig rig;
    StartOn(rig, kTabSheet0);
    rig.queue.Clear();
    rig.core->window.AnswerState = 2;
    // Cleared by hand so that the 0 checked after the repeated request, and the 1 after the real
    // one, both come from RequestDisplayMode.
    rig.unit->ModeRequestPending = 0;
    rig.core->RequestDisplayMode(0);
    EXPECT_EQ(rig.queue.Count(), 0u);
    EXPECT_EQ(rig.core->window.AnswerState, 2);
    EXPECT_EQ(rig.unit->ModeRequestPending, 0);
    // A different mode goes out as set point 45 with the mode as its value. The window takes on
    // mode 3 at once, before the queue is sent, and the old answer is dropped.
    rig.core->RequestDisplayMode(3);
    EXPECT_EQ(Queued(rig.queue), std::vector<QueuedCommand>{Setpoint(45, 3)});
    EXPECT_EQ(rig.core->window.AnswerState, 0);
    EXPECT_EQ(rig.unit->ModeRequestPending, 1);
    EXPECT_EQ(rig.core->window.DisplayMode, 3);
}

// ---------------------------------------------------------------- tarring

TEST(Tarring, StartReadStoreAndLeave) {
    OperatorRig rig;
    rig.StartUp();
    rig.LogIn(2222); // the second code opens the tarring page
    rig.Drain();
    ASSERT_TRUE(rig.core->display.RizTab);
    // High byte first: 0x01 * 256 + 0x2C = 256 + 44 = 300.
    rig.sim.SetRaw(1, {0x01, 0x2C}); // the insulation channel reads 300
    rig.core->DopControlChange(kRizSheet);
    EXPECT_EQ(rig.core->display.BtnStartRizCaption, "&Начать тарировку");
    EXPECT_FALSE(rig.core->display.BtnStartRizDown);
    EXPECT_EQ(rig.unit->TarringReady, 0);
    // Until the controller says it is in mode 1, a start would start the motor: refused.
    rig.core->BtnStartRizClick();
    // The one entry is the mode request made by opening the page; the refused press has added
    // nothing to it.
    EXPECT_EQ(Queued(rig.queue), std::vector<QueuedCommand>{Setpoint(45, 1)});
    EXPECT_EQ(rig.host.beeps, 1);
    EXPECT_FALSE(rig.core->display.RizNote.empty());
    EXPECT_FALSE(rig.core->display.BtnStartRizDown);
    // Delivers the mode request and lets the controller's answer come back, which sets
    // TarringModeHeard and wipes the refusal note.
    rig.Drain();
    EXPECT_EQ(rig.sim.DisplayMode(), 1);
    EXPECT_TRUE(rig.core->TarringModeHeard());
    EXPECT_TRUE(rig.core->display.RizNote.empty());
    rig.Step(); // a mode-1 answer before any start shows the reading, nothing more
    EXPECT_EQ(rig.core->display.Riz, "300");
    EXPECT_EQ(rig.unit->TarringReady, 0);

    // A second start before any reading sends the start again and keeps the button down.
    rig.core->BtnStartRizClick();
    rig.core->BtnStartRizClick();
    // Kind 5 is also the motor start; the second field tells them apart, 1 for tarring here and 0
    // for the motor. That is why the controller must be in mode 1 before this is sent.
    EXPECT_EQ(Queued(rig.queue), (std::vector<QueuedCommand>{{5, 1, 0, 11}, {5, 1, 0, 11}}));
    EXPECT_TRUE(rig.core->display.BtnStartRizDown);
    // Sends both starts but brings no reading for them yet, so the button has to stay down
    // afterwards.
    rig.Drain();
    EXPECT_EQ(rig.sim.TarringStarts(), 2);
    EXPECT_TRUE(rig.core->display.BtnStartRizDown);
    // 0x01 * 256 + 0x5E = 256 + 94 = 350, different from the earlier 300 so that a stale reading
    // would show.
    rig.sim.SetRaw(1, {0x01, 0x5E}); // 350
    // The first reading after a start makes the tarring ready: the caption changes and the button
    // comes up, so the next press stores instead of starting.
    rig.Step();
    EXPECT_EQ(rig.core->display.Riz, "350");
    EXPECT_EQ(rig.core->display.BtnStartRizCaption, "Зако&нчить тарировку");
    EXPECT_FALSE(rig.core->display.BtnStartRizDown);
    EXPECT_EQ(rig.unit->TarringReady, 1);

    // The second press stores the reading as set point 1.
    rig.core->BtnStartRizClick();
    EXPECT_EQ(Queued(rig.queue), std::vector<QueuedCommand>{Setpoint(1, 350)});
    // Readiness ends as soon as the set point is queued, before it is sent, so a further press
    // would count as a new start.
    EXPECT_EQ(rig.unit->TarringReady, 0);
    EXPECT_EQ(rig.core->display.BtnStartRizCaption, "&Начать тарировку");
    rig.Drain();
    EXPECT_EQ(rig.sim.Setpoint(1), 350);

    // Leaving stores nothing and asks for mode 0 again.
    rig.core->BtnOutRizClick();
    EXPECT_EQ(rig.core->display.DopPage, kBtnSheet);
    EXPECT_EQ(Queued(rig.queue), std::vector<QueuedCommand>{Setpoint(45, 0)});
    rig.Drain();
    EXPECT_EQ(rig.sim.DisplayMode(), 0);
}

TEST(Tarring, AMotorStartLeavesTheHiddenTarringPage) {
    OperatorRig rig;
    rig.StartUp();
    rig.core->ShowRizTab(true);
    rig.core->DopControlChange(kRizSheet);
    rig.Drain();
    // Set by hand in place of a whole tarring run, to show that the motor start also discards a
    // reading waiting to be stored.
    rig.unit->TarringReady = 1;
    rig.commands.StartBtnClick();
    EXPECT_FALSE(rig.core->display.RizTab);
    EXPECT_EQ(rig.core->display.DopPage, kBtnSheet);
    EXPECT_EQ(rig.unit->TarringReady, 0);
    EXPECT_EQ(rig.core->window.DisplayMode, 0);
}

// The tarring buttons' shortcuts act only on the shown tarring page: elsewhere their start
// command would reach a controller that is not tarring. A reading that is no number stores
// nothing.
TEST(Tarring, ButtonsActOnlyOnTheShownPageAndStoreOnlyANumber) {
    OperatorRig rig;
    rig.StartUp();
    DownloadPageDisplay download;
    rig.core->ShowRizTab(true);
    // The tab is visible by now but another page is in front; visibility alone must not enable the
    // shortcuts.
    EXPECT_FALSE(KeyContextOf(*rig.core, download).BtnStartRiz);
    EXPECT_FALSE(KeyContextOf(*rig.core, download).BtnOutRiz);
    rig.core->DopControlChange(kRizSheet);
    EXPECT_TRUE(KeyContextOf(*rig.core, download).BtnStartRiz);
    EXPECT_TRUE(KeyContextOf(*rig.core, download).BtnOutRiz);

    // Opening the page queued its mode request, which would otherwise spoil the count of 0 below.
    rig.queue.Clear();
    // Makes the next press the storing one. With an empty reading it queues nothing, yet it still
    // uses up the readiness and restores the start caption, so the operator begins again.
    rig.unit->TarringReady = 1;
    rig.core->display.Riz = "";
    rig.core->BtnStartRizClick();
    EXPECT_EQ(rig.queue.Count(), 0u);
    EXPECT_EQ(rig.unit->TarringReady, 0);
    EXPECT_EQ(rig.core->display.BtnStartRizCaption, "&Начать тарировку");
}

// ---------------------------------------------------------------- chart buttons

TEST(ChartButtons, ReSetGrTitlesTheSeriesAndTheAxisAndTakesThreeAtMost) {
    ExchangeRig rig;
    StartOn(rig, kRej2Sheet);
    LiveChart& chart = rig.core->charts.chRej2;
    // The defaults of mode 2: Nвд, Imin, Imax.
    EXPECT_EQ(chart.series[0].title, "Nвд");
    std::string units;
    std::vector<std::string> titles;
    for (const ParRecord& r : rig.tables.Mode(2))
        if (r.Declare && (r.NumbPar == 1 || r.NumbPar == 5 || r.NumbPar == 6)) {
            // The axis title joins the units in table order, and each one, even an empty one, is
            // followed by the separator, so the title ends with it as well.
            units += r.EdIzm.value_or("") + ",  ";
            titles.push_back(*r.Declare);
        }
    EXPECT_EQ(chart.left.title, units);

    // Free one, choose two more: the fourth choice is refused.
    rig.core->Par0DblClick(rig.core->Par2, 5);
    EXPECT_EQ(rig.core->Par2.GetFontColorCell(0, 5), platform::clBlack);
    rig.core->Par0DblClick(rig.core->Par2, 2);
    EXPECT_EQ(rig.core->Par2.GetFontColorCell(0, 2), kChosen);
    rig.core->Par0DblClick(rig.core->Par2, 3);
    EXPECT_EQ(rig.core->Par2.GetFontColorCell(0, 3), platform::clBlack);
    // From {1, 5, 6}: freeing 5 leaves {1, 6}, choosing 2 gives {1, 2, 6}, and 3 is refused
    // because three are already chosen.
    EXPECT_EQ(Selection(rig.unit->EditedGraphSet), (std::vector<int>{1, 2, 6}));
    EXPECT_EQ(Selection(rig.unit->AppliedGraphSet), (std::vector<int>{1, 5, 6})); // not yet

    // Carries the edited selection over to the applied one; the series, the feed count and the
    // axis title follow from that.
    rig.core->ReSetGrClick();
    EXPECT_EQ(Selection(rig.unit->AppliedGraphSet), (std::vector<int>{1, 2, 6}));
    EXPECT_EQ(chart.ActiveCount(), 3u);
    EXPECT_EQ(rig.core->charts.FeedSeriesCount, 3);
    std::string expected;
    for (const ParRecord& r : rig.tables.Mode(2))
        if (r.Declare && (r.NumbPar == 1 || r.NumbPar == 2 || r.NumbPar == 6))
            expected += r.EdIzm.value_or("") + ",  ";
    EXPECT_EQ(chart.left.title, expected);
    EXPECT_TRUE(chart.left.automatic);
}

TEST(ChartButtons, StartStopClearAndNoChoicesWhilePlotting) {
    ExchangeRig rig;
    StartOn(rig, kTabSheet0);
    LiveChart& chart = rig.core->charts.chGraf;
    rig.core->GrOnClick(true);
    EXPECT_TRUE(chart.plotting);
    rig.Steps(3);
    EXPECT_FALSE(chart.series[0].points.empty());

    // While a chart plots, double clicks change nothing.
    const ParamSet before = rig.unit->EditedGraphSet;
    rig.core->Par0DblClick(rig.core->Par0, 1);
    rig.core->Par0DblClick(rig.core->Par0, 7);
    EXPECT_EQ(rig.unit->EditedGraphSet, before);

    // Clearing while the chart still plots; stopping straight after, with no step between, leaves
    // the series empty for the check that later answers add nothing.
    rig.core->BtnClearClick();
    EXPECT_TRUE(chart.series[0].points.empty());
    rig.core->GrOnClick(false);
    EXPECT_FALSE(chart.plotting);
    rig.Steps(2);
    EXPECT_TRUE(chart.series[0].points.empty());

    // With no parameter chosen a start does nothing.
    for (int row : Selection(rig.unit->EditedGraphSet))
        rig.core->Par0DblClick(rig.core->Par0, row);
    // The loop above walks a copied list, so toggling rows off does not disturb it. The emptied
    // selection must be applied here, since the chart works from the applied set.
    rig.core->ReSetGrClick();
    EXPECT_EQ(chart.ActiveCount(), 0u);
    EXPECT_EQ(chart.left.title, "");
    rig.core->GrOnClick(true);
    EXPECT_FALSE(chart.plotting);
}

TEST(ChartButtons, GridHintNamesTheSeriesOrSaysItHasNone) {
    ExchangeRig rig;
    StartOn(rig, kTabSheet0);
    const std::vector<ParRecord> rows = rig.core->FilteredPar();
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Grid rows count from 1 and records from 0, so rows[0] belongs to row 1.
        const auto hint = rig.core->Par0SelectCell(static_cast<int>(i) + 1);
        ASSERT_TRUE(hint);
        if (rows[i].Declare)
            EXPECT_EQ(*hint, "Наименование в графике - " + *rows[i].Declare);
        else
            EXPECT_EQ(*hint, "Для данного параметра построение графика не предусмотрено!");
    }
    // Past the last row: the last record, as a move past the end stops there.
    EXPECT_EQ(rig.core->Par0SelectCell(1000), rig.core->Par0SelectCell(rows.size()));
    ExchangeRig bare({}, nullptr, false);
    // This rig is never started up, and the result is an empty optional rather than one of the two
    // hint texts.
    EXPECT_FALSE(bare.core->Par0SelectCell(1));
}

// ---------------------------------------------------------------- diagram

TEST(Diagram, RefreshAddsThreeSlicesFromTheNextAnswers) {
    ExchangeRig rig;
    StartOn(rig, kTabSheet0);
    rig.core->DopControlChange(kDiagramSheet);
    rig.Steps(3);
    // A reference to the live list, so the later checks see it emptied and refilled without
    // fetching it again.
    const auto& slices = rig.core->charts.chDiagramm.slices;
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(slices[0].colour, platform::clYellow);
    EXPECT_EQ(slices[1].colour, platform::clBlue);
    EXPECT_EQ(slices[2].colour, platform::clRed);
    rig.core->BitBtn6Click();
    EXPECT_TRUE(slices.empty());
    // One step per slice: the refresh allows three more, and three answers fill the diagram again.
    rig.Steps(3);
    EXPECT_EQ(slices.size(), 3u);
    rig.core->DopControlChange(kBtnSheet);
    EXPECT_TRUE(slices.empty());
    // Answers keep arriving after the page is left, but they must not add slices to the hidden
    // diagram.
    rig.Steps(2);
    EXPECT_TRUE(slices.empty());
}
