// The event choice without a window: trees, moves, buttons, flags and rebuilt descriptions.
#include "main/store/Access.h"
#include "main/store/O_cfg.h"
#include "main/views/SelData.h"
#include "seldata_fixture.h"
#include "tests/support/desc_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace info;

namespace {

using Strings = std::vector<std::string>;

class SelData : public ::testing::Test {
protected:
    void SetUp() override {
        AccessLevel = 1;
        cfg = Rebuilt();
        model.Build(*cfg);
    }
    void TearDown() override { AccessLevel = 1; }

    std::unique_ptr<TCfg> Rebuilt() const {
        return std::make_unique<TCfg>(folder.programPath().string());
    }
    // "group: number number ..." per group with events.
    Strings Tree(SelTree tree) const {
        Strings out;
        for (const SelGroup& g : model.Tree(tree)) {
            if (g.events.empty())
                continue;
            std::string line = g.text + ":";
            for (const SelEvent& e : g.events)
                line += " " + std::to_string(e.number);
            out.push_back(line);
        }
        return out;
    }
    std::vector<int> InProtocol(const TCfg& c) const {
        std::vector<int> in;
        for (const auto& p : c.Params)
            if (p->inProtocol)
                in.push_back(p->number);
        return in;
    }

    testsupport::ProgramFolder folder{seldata::Description()};
    std::unique_ptr<TCfg> cfg;
    SelDataModel model;
};

TEST_F(SelData, FreshWindowHasEveryVisibleEventInTheProtocol) {
    const SelGroups& out = model.Tree(SelTree::Out);
    const Strings names = {"Параметры ВД",  "События",         "Смена уставок",
                           "Неисправности", "Смена состояния", "Технологические события"};
    for (std::size_t g = 0; g < out.size(); ++g) {
        EXPECT_EQ(out[g].text, names[g]);
        EXPECT_EQ(model.Tree(SelTree::Data)[g].text, names[g]);
    }
    EXPECT_EQ(Tree(SelTree::Out),
              (Strings{"Параметры ВД: 3", "События: 4 5", "Смена уставок: 6", "Неисправности: 7",
                       "Смена состояния: 8", "Технологические события: 9"}));
    EXPECT_TRUE(Tree(SelTree::Data).empty());
    EXPECT_EQ(out[2].events[0].text, "Уставка 7 Время разгона");
    EXPECT_EQ(out[3].events[0].text, "E01 Перегрузка");
    EXPECT_EQ(model.Buttons(), (SelButtons{false, true, false, true}));
    EXPECT_EQ(model.NodeCount(SelTree::Out), 6u + seldata::kVisibleEvents);
    EXPECT_FALSE(model.Changed());
}

TEST_F(SelData, DeveloperLevelListsHiddenEventsToo) {
    AccessLevel = 0;
    model.Build(*cfg);
    EXPECT_EQ(model.NodeCount(SelTree::Out), 6u + seldata::kAllEvents);
    EXPECT_EQ(Tree(SelTree::Out)[1], "События: 4 5 11");
}

TEST_F(SelData, MovesOfOneEventAGroupAndAll) {
    ASSERT_EQ(model.Move(SelTree::Out, {1, 0}), 1u); // "Пуск" left out
    EXPECT_TRUE(model.Changed());
    EXPECT_EQ(Tree(SelTree::Data), (Strings{"События: 4"}));
    ASSERT_EQ(model.Move(SelTree::Out, {1, -1}), 1u); // the rest of the group follows it
    EXPECT_EQ(Tree(SelTree::Data), (Strings{"События: 4 5"}));
    EXPECT_TRUE(model.Tree(SelTree::Out)[1].events.empty()); // the group node stays, empty
    EXPECT_EQ(model.NodeCount(SelTree::Out), 6u + 5);
    EXPECT_EQ(model.Move(SelTree::Out, {1, 0}), std::nullopt); // nothing there any more
    EXPECT_EQ(model.Move(SelTree::Out, {9, -1}), std::nullopt);
    model.MoveAll(SelTree::Out);
    EXPECT_EQ(model.NodeCount(SelTree::Out), 6u);
    EXPECT_EQ(Tree(SelTree::Data)[1], "События: 4 5");
    model.MoveAll(SelTree::Data);
    EXPECT_EQ(Tree(SelTree::Out)[1], "События: 4 5"); // back at the end, in tree order
    EXPECT_TRUE(Tree(SelTree::Data).empty());
}

TEST_F(SelData, ButtonsByEventsLeftAndSelection) {
    model.MoveAll(SelTree::Out);
    const struct {
        int leftOut; // events left in the protocol tree
        bool del;
    } cases[] = {{0, false}, {1, false}, {2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leftOut);
        model.MoveAll(SelTree::Out);
        for (int i = 0; i < c.leftOut; ++i)
            model.Move(SelTree::Data, {static_cast<std::size_t>(i), 0});
        EXPECT_EQ(model.Buttons().BtDel, c.del);
        EXPECT_EQ(model.Buttons().BtAllDel, c.del);
        EXPECT_TRUE(model.Buttons().BtAdd);
    }
    // One event left: selecting it enables the single move again, not the move of all.
    model.Move(SelTree::Out, {1, 0});
    EXPECT_FALSE(model.Buttons().BtDel);
    model.SelectionChanged(SelTree::Out, SelNode{0, 0});
    EXPECT_TRUE(model.Buttons().BtDel);
    EXPECT_FALSE(model.Buttons().BtAllDel);
    // A group with children counts as well; an empty group or nothing selected does not.
    model.SelectionChanged(SelTree::Out, SelNode{0, -1});
    EXPECT_TRUE(model.Buttons().BtDel);
    model.SelectionChanged(SelTree::Out, SelNode{1, -1});
    EXPECT_FALSE(model.Buttons().BtDel);
    model.SelectionChanged(SelTree::Out, std::nullopt);
    EXPECT_FALSE(model.Buttons().BtDel);
    // Before a selection changes to something that is no event, the single add is off.
    model.SelectionChanging(SelNode{2, -1});
    EXPECT_FALSE(model.Buttons().BtAdd);
}

TEST_F(SelData, FlagsWrittenOnlyWhenStored) {
    model.Shown();
    model.Move(SelTree::Out, {3, 0}); // "Перегрузка" left out
    const std::vector<int> all = InProtocol(*cfg);
    EXPECT_EQ(all.size(), cfg->Params.size()); // nothing written yet
    model.StoreProtocolFlags(*cfg);
    EXPECT_EQ(InProtocol(*cfg), (std::vector<int>{1, 2, 3, 4, 5, 6, 8, 9}));
    model.Shown();
    EXPECT_FALSE(model.Changed());
}

TEST_F(SelData, HiddenEventsLoseTheFlagOnceFlagsAreWritten) {
    model.StoreProtocolFlags(*cfg);
    unsigned i = 0;
    ASSERT_TRUE(cfg->FindPar(10, i));
    EXPECT_FALSE(cfg->Params[i]->inProtocol);
    ASSERT_TRUE(cfg->FindPar(1, i));
    EXPECT_TRUE(cfg->Params[i]->inProtocol); // not an event: untouched
}

TEST_F(SelData, ChoiceSurvivesARebuiltDescription) {
    std::unique_ptr<TCfg> fresh = Rebuilt();
    model.ApplyChoice(*fresh); // no choice made yet: the new description keeps its flags
    EXPECT_EQ(InProtocol(*fresh).size(), fresh->Params.size());

    model.Move(SelTree::Out, {1, -1});
    model.StoreProtocolFlags(*cfg);
    cfg = Rebuilt(); // the per-well window rebuilds the description at close and reload
    EXPECT_EQ(InProtocol(*cfg).size(), cfg->Params.size());
    model.ApplyChoice(*cfg);
    EXPECT_EQ(InProtocol(*cfg), (std::vector<int>{1, 2, 3, 6, 7, 8, 9}));
    // Moves after the rebuild go by number onto the new description.
    model.Move(SelTree::Data, {1, 1});
    model.StoreProtocolFlags(*cfg);
    EXPECT_EQ(InProtocol(*cfg), (std::vector<int>{1, 2, 3, 5, 6, 7, 8, 9}));
}

TEST_F(SelData, ImagesByGroup) {
    const struct {
        int gr, image, selected;
    } cases[] = {{3, 2, 5},  {4, 4, 5},  {5, 4, 5},  {6, 2, -1},
                 {7, 3, -1}, {8, 4, -1}, {9, 4, -1}, {1, -1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(EventImages(c.gr).image, c.image) << c.gr;
        EXPECT_EQ(EventImages(c.gr).selected, c.selected) << c.gr;
    }
    EXPECT_EQ(GroupImages(3).image, 1); // "Неисправности"
    EXPECT_EQ(GroupImages(0).image, -1);
}

} // namespace
