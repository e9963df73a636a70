/*
 * Keeps the user's split of the events between two trees and turns it into the inProtocol flags of
 * a description. Build puts the shown events into the protocol tree, Move and MoveAll carry them
 * across, and Chosen gathers the numbers that WriteFlags and LeftOut search. ApplyChoice and
 * LeftOut have no effect until StoreProtocolFlags has run once. Whatever changes the trees ends
 * with UpdateButtons, so the buttons follow the node counts.
 */
#include "main/views/SelData.h"

#include "main/store/O_cfg.h"

#include <algorithm>

namespace info {
namespace {

bool IsEventGroup(int gr) {
    return gr >= SelFirstGroup && gr <= SelLastGroup;
}

// Valid for groups 3 to 8 only: a lower number would wrap to a huge index, so callers test
// IsEventGroup first.
std::size_t GroupIndex(int gr) {
    return static_cast<std::size_t>(gr - SelFirstGroup);
}

SelGroups EmptyGroups() {
    SelGroups groups;
    for (std::size_t g = 0; g < groups.size(); ++g)
        groups[g].text = std::string(GroupName(SelFirstGroup + static_cast<int>(g)));
    return groups;
}

constexpr std::size_t kGroupNodes = 6;
// An index into SelGroups, not a group number: index 3 is group 3 + 3 = 6.
constexpr std::size_t kFaultGroup = 3; // "Неисправности"

} // namespace

SelImages EventImages(int gr) {
    switch (gr) {
    case 3:
        return {2, 5};
    case 4:
    case 5:
        return {4, 5};
    case 6:
        return {2, -1};
    case 7:
        return {3, -1};
    case 8:
    case 9:
        return {4, -1};
    default:
        return {};
    }
}

SelImages GroupImages(std::size_t group) {
    return group == kFaultGroup ? SelImages{1, -1} : SelImages{};
}

SelDataModel::SelDataModel() : data_(EmptyGroups()), out_(EmptyGroups()) {
    UpdateButtons();
}

void SelDataModel::Build(const TCfg& cfg) {
    data_ = EmptyGroups();
    out_ = EmptyGroups();
    // Parameters that are not shown enter neither tree, so WriteFlags later clears their flag.
    for (const auto& p : cfg.Params)
        if (IsEventGroup(p->gr) && p->Shown())
            out_[GroupIndex(p->gr)].events.push_back({p->number, p->GetName(), p->gr});
    UpdateButtons();
}

std::optional<std::size_t> SelDataModel::Move(SelTree from, SelNode node) {
    SelGroups& source = Groups(from);
    SelGroups& target = Groups(from == SelTree::Data ? SelTree::Out : SelTree::Data);
    if (node.group >= source.size())
        return std::nullopt;
    std::vector<SelEvent>& events = source[node.group].events;
    std::vector<SelEvent>& into = target[node.group].events;
    if (node.IsEvent()) {
        // An index past the end is refused before anything changes, so changed_ and both trees
        // stay as they were.
        const auto at = static_cast<std::size_t>(node.event);
        if (at >= events.size())
            return std::nullopt;
        into.push_back(events[at]);
        events.erase(events.begin() + node.event);
    } else {
        into.insert(into.end(), events.begin(), events.end());
        events.clear();
    }
    // Set even when the group was empty and nothing moved.
    changed_ = true;
    UpdateButtons();
    return node.group;
}

void SelDataModel::MoveAll(SelTree from) {
    SelGroups& source = Groups(from);
    SelGroups& target = Groups(from == SelTree::Data ? SelTree::Out : SelTree::Data);
    for (std::size_t g = 0; g < source.size(); ++g) {
        auto& events = source[g].events;
        target[g].events.insert(target[g].events.end(), events.begin(), events.end());
        events.clear();
    }
    changed_ = true;
    UpdateButtons();
}

std::size_t SelDataModel::NodeCount(SelTree tree) const {
    std::size_t n = 0;
    for (const SelGroup& g : Tree(tree))
        n += 1 + g.events.size();
    return n;
}

bool SelDataModel::HasChildren(SelTree tree, SelNode node) const {
    const SelGroups& groups = Tree(tree);
    return !node.IsEvent() && node.group < groups.size() && !groups[node.group].events.empty();
}

// Six group nodes plus at least two events.
void SelDataModel::UpdateButtons() {
    // With one event the count is 7, which is not above 7, so both buttons go off;
    // SelectionChanged can still switch the single one on.
    buttons_.BtAdd = buttons_.BtAllAdd = NodeCount(SelTree::Data) > kGroupNodes + 1;
    buttons_.BtDel = buttons_.BtAllDel = NodeCount(SelTree::Out) > kGroupNodes + 1;
}

void SelDataModel::SelectionChanging(std::optional<SelNode> node) {
    if (!node || !node->IsEvent())
        buttons_.BtAdd = false;
}

void SelDataModel::SelectionChanged(SelTree tree, std::optional<SelNode> node) {
    // Recomputes first, which undoes what SelectionChanging switched off, then enables the single
    // button if the node has something to move. A lone selected event thus gets BtAdd or BtDel
    // while the "all" button stays off.
    UpdateButtons();
    if (!node || !(node->IsEvent() || HasChildren(tree, *node)))
        return;
    (tree == SelTree::Data ? buttons_.BtAdd : buttons_.BtDel) = true;
}

std::vector<int> SelDataModel::Chosen() const {
    std::vector<int> chosen;
    for (const SelGroup& g : out_)
        for (const SelEvent& e : g.events)
            chosen.push_back(e.number);
    // WriteFlags and LeftOut use binary search, which needs this order.
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

void SelDataModel::WriteFlags(TCfg& cfg) const {
    const std::vector<int> chosen = Chosen();
    for (const auto& p : cfg.Params)
        if (IsEventGroup(p->gr))
            p->inProtocol = std::binary_search(chosen.begin(), chosen.end(), p->number);
}

std::set<int> SelDataModel::LeftOut(const TCfg& cfg) const {
    std::set<int> out;
    if (!stored_)
        return out;
    // Read from the protocol tree as it stands now; no separate copy is kept when the flags are
    // stored.
    const std::vector<int> chosen = Chosen();
    for (const auto& p : cfg.Params)
        if (IsEventGroup(p->gr) && !std::binary_search(chosen.begin(), chosen.end(), p->number))
            out.insert(p->number);
    return out;
}

void SelDataModel::StoreProtocolFlags(TCfg& cfg) {
    WriteFlags(cfg);
    stored_ = true;
}

void SelDataModel::ApplyChoice(TCfg& cfg) const {
    if (stored_)
        WriteFlags(cfg);
}

} // namespace info
