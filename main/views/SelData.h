#pragma once
// The choice of events for the event protocol: events of groups 3 to 8 of the station
// description, in two trees (left out / in the protocol) of six group nodes each. Nodes hold
// parameter numbers, never objects of the description, so the choice outlives every rebuild of
// the description and is applied to each new one.
#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace info {

class TCfg;

enum class SelTree { Data, Out }; // TreeData: left out; TreeOut: in the protocol

struct SelEvent {
    int number = 0;   // parameter number
    std::string text; // the parameter's name as GetName gives it
    int gr = 0;
    bool operator==(const SelEvent&) const = default;
};

struct SelGroup {
    std::string text;
    std::vector<SelEvent> events;
};
using SelGroups = std::array<SelGroup, 6>;

// A node of a tree: a group node (event -1) or the event at that index of the group.
struct SelNode {
    std::size_t group = 0;
    int event = -1;
    bool IsEvent() const { return event >= 0; }
};

struct SelButtons {
    bool BtAdd = false;
    bool BtDel = false;
    bool BtAllAdd = false;
    bool BtAllDel = false;
    bool operator==(const SelButtons&) const = default;
};

// Image indexes of a node: normal and selected; -1 keeps the tree's default.
struct SelImages {
    int image = -1;
    int selected = -1;
};
SelImages EventImages(int gr);
SelImages GroupImages(std::size_t group);

constexpr int SelFirstGroup = 3; // groups 3 ("Параметры ВД") to 8 are events
constexpr int SelLastGroup = 8;

class SelDataModel {
public:
    // Both trees with their six empty group nodes.
    SelDataModel();
    // FormCreate: both trees get the six group nodes; every event of the description visible
    // at the current access level starts in the protocol, in list order.
    void Build(const TCfg& cfg);
    // FormShow.
    void Shown() { changed_ = false; }

    // BtAddClick (from Data) / BtDelClick (from Out): one event, or every event of a group, to
    // the end of the same group of the other tree. Returns the target group, or nullopt when
    // the node does not exist.
    std::optional<std::size_t> Move(SelTree from, SelNode node);
    // BtAllAddClick (from Data) / BtAllDelClick (from Out).
    void MoveAll(SelTree from);

    // Selection of a tree about to change to `node` (none: no node).
    void SelectionChanging(std::optional<SelNode> node);
    // Selection of a tree changed to `node`.
    void SelectionChanged(SelTree tree, std::optional<SelNode> node);
    void UpdateButtons();

    // In-protocol flags of the parameters of groups 3 to 8: set exactly for the events of the
    // protocol tree. Also remembers that a choice was made.
    void StoreProtocolFlags(TCfg& cfg);
    // A rebuilt description gets the flags of the choice made, when one was stored.
    void ApplyChoice(TCfg& cfg) const;
    // Numbers of the description's events that the stored choice leaves out of the protocol
    // (the ones whose flag it clears); none before a choice was stored.
    std::set<int> LeftOut(const TCfg& cfg) const;

    const SelGroups& Tree(SelTree tree) const { return tree == SelTree::Data ? data_ : out_; }
    // Nodes of a tree, the six group nodes included.
    std::size_t NodeCount(SelTree tree) const;
    bool HasChildren(SelTree tree, SelNode node) const;
    const SelButtons& Buttons() const { return buttons_; }
    bool Changed() const { return changed_; }
    bool ChoiceStored() const { return stored_; }

private:
    SelGroups& Groups(SelTree tree) { return tree == SelTree::Data ? data_ : out_; }
    void WriteFlags(TCfg& cfg) const;
    std::vector<int> Chosen() const; // numbers in the protocol tree, sorted

    SelGroups data_;
    SelGroups out_;
    SelButtons buttons_;
    bool changed_ = false;
    bool stored_ = false;
};

} // namespace info
