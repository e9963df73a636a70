/*
 * Two trees show one model: events left out of the protocol on one side, events in it on the
 * other. A click changes the model first; SyncTrees then rebuilds the event nodes from it and
 * ShowButtons copies its button states. Both trees hold the same groups in the same order as the
 * model, so a group index means the same thing everywhere. Losing activation or ending the dialog
 * writes the flags to the description if the model reports a change. One window is kept behind
 * Owner and shared through the free functions at the end.
 */
#include "main/views/ui/WSelData.h"

#include "main/store/O_cfg.h"
#include "platform/qt/text.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace info {

// Non-owning pointer to the window that Owner holds.
QPointer<TWSelData> WSelData;

namespace {

// Item data role under which SyncTrees keeps an event's number; group nodes carry no such value.
constexpr int kNumberRole = Qt::UserRole;

// Draws the icon on a transparent 16 by 16 pixmap. The half-pixel offsets centre a one-pixel pen
// on whole pixels, which keeps the straight edges sharp. An index outside 0 to 4 gives the tick.
QPixmap Glyph(int index) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    switch (index) {
    case 0: // group
    case 1: // group of faults
        p.setBrush(index == 0 ? QColor(250, 210, 90) : QColor(235, 110, 100));
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(1.5, 2.5, 6, 2));
        break;
    case 2: // motor parameter, fault
        p.setBrush(QColor(210, 50, 50));
        p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
        break;
    case 3: { // change of state
        QPainterPath diamond;
        diamond.moveTo(8, 2);
        diamond.lineTo(14, 8);
        diamond.lineTo(8, 14);
        diamond.lineTo(2, 8);
        diamond.closeSubpath();
        p.setBrush(QColor(60, 110, 210));
        p.drawPath(diamond);
        break;
    }
    case 4: // event
        p.setBrush(QColor(70, 160, 70));
        p.drawRect(QRectF(3.5, 3.5, 9, 9));
        break;
    default: // selected
        p.setPen(QPen(QColor(0, 120, 0), 2.5));
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 4)}));
        break;
    }
    return pixmap;
}

// A negative image falls back to the plain group glyph, while a negative selected image adds no
// separate pixmap. So {-1, -1} gives the group glyph alone.
QIcon NodeIcon(SelImages images) {
    QIcon icon(Glyph(images.image < 0 ? 0 : images.image));
    if (images.selected >= 0)
        icon.addPixmap(Glyph(images.selected), QIcon::Selected);
    return icon;
}

struct DeleteWhileQtLives {
    void operator()(TWSelData* w) const {
        if (QCoreApplication::instance()) // after the application a widget cannot be freed
            delete w;
    }
};
// A function-local static, so the holder is made at first use. It is returned by reference because
// callers reset it in place.
std::unique_ptr<TWSelData, DeleteWhileQtLives>& Owner() {
    static std::unique_ptr<TWSelData, DeleteWhileQtLives> owner;
    return owner;
}

} // namespace

TWSelData::TWSelData(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("События для протокола"));
    BuildForm();
    FormCreate();
}

QTreeWidget* TWSelData::MakeTree(const QString& header) {
    auto* tree = new QTreeWidget(this);
    tree->setHeaderLabel(header);
    tree->setColumnCount(1);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setMinimumWidth(280);
    return tree;
}

void TWSelData::BuildForm() {
    TreeData = MakeTree(QStringLiteral("События не вошедшие в протокол"));
    TreeOut = MakeTree(QStringLiteral("События в протоколе"));
    const auto button = [this](const QString& text, const QString& hint) {
        auto* b = new QPushButton(text, this);
        b->setToolTip(hint);
        b->setFixedWidth(44);
        return b;
    };
    BtAdd = button(QStringLiteral(">"),
                   QStringLiteral("Добавить текущее событие (группу событий) в протокол"));
    BtAllAdd = button(QStringLiteral(">>"), QStringLiteral("Внести все события в протокол"));
    BtDel = button(QStringLiteral("<"),
                   QStringLiteral("Исключить текущее событие (группу событий) из протокола"));
    BtAllDel = button(QStringLiteral("<<"), QStringLiteral("Исключить все события из протокола"));
    BitBtn1 = new QPushButton(QStringLiteral("Закрыть"), this);
    Panel = new QWidget(this);
    Panel->hide();

    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {BtAdd, BtAllAdd, BtDel, BtAllDel})
        buttons->addWidget(b);
    // The layout now holds the stretch at 0, BtAdd at 1 and BtAllAdd at 2, so a gap inserted at 3
    // separates the two adding buttons from the two removing ones.
    buttons->insertSpacing(3, 16);
    buttons->addStretch();
    auto* grid = new QGridLayout(this);
    grid->addWidget(TreeData, 0, 0);
    grid->addLayout(buttons, 0, 1);
    grid->addWidget(TreeOut, 0, 2);
    grid->addWidget(Panel, 1, 0, 1, 3);
    grid->addWidget(BitBtn1, 2, 2, Qt::AlignRight);
    resize(720, 480);

    connect(BtAdd, &QPushButton::clicked, this, &TWSelData::BtAddClick);
    connect(BtDel, &QPushButton::clicked, this, &TWSelData::BtDelClick);
    connect(BtAllAdd, &QPushButton::clicked, this, &TWSelData::BtAllAddClick);
    connect(BtAllDel, &QPushButton::clicked, this, &TWSelData::BtAllDelClick);
    // reject ends in done, so this button stores the flags as well.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    ConnectTree(TreeData, SelTree::Data);
    ConnectTree(TreeOut, SelTree::Out);
}

void TWSelData::ConnectTree(QTreeWidget* tree, SelTree which) {
    // The slot takes just the new current item, which is null when the selection goes away.
    // TreeDataChanging runs first for either tree, then the handler of the tree concerned.
    connect(tree, &QTreeWidget::currentItemChanged, this, [this, which](QTreeWidgetItem* node) {
        TreeDataChanging(node);
        which == SelTree::Data ? TreeDataChange(node) : TreeOutChange(node);
    });
    connect(tree, &QTreeWidget::itemDoubleClicked, this,
            [this, which] { which == SelTree::Data ? TreeDataDblClick() : TreeOutDblClick(); });
}

// ---- form events

void TWSelData::FormCreate() {
    // Starts from a fresh model; without a description it stays empty and so do the trees.
    model_ = SelDataModel{};
    if (Cfg)
        model_.Build(*Cfg);
    for (QTreeWidget* tree : {TreeData, TreeOut}) {
        // Keeps clear() from calling the selection handlers while the nodes are being replaced.
        const QSignalBlocker quiet(tree);
        tree->clear();
        // Both trees take their group nodes from the Data side. SyncTrees and MoveSelected rely on
        // this shared order when they use a group index as a row.
        for (const SelGroup& g : model_.Tree(SelTree::Data))
            tree->addTopLevelItem(new QTreeWidgetItem(QStringList(platform::qtText(g.text))));
    }
    SyncTrees();
    UpdateButtons();
}

void TWSelData::FormShow() {
    model_.Shown();
}

void TWSelData::FormActivate() {
    if (QTreeWidgetItem* first = TreeData->topLevelItem(0))
        first->setExpanded(true);
    if (QTreeWidgetItem* first = TreeOut->topLevelItem(0))
        TreeOut->expandRecursively(TreeOut->indexFromItem(first));
}

// Reached both when the window loses activation and from done.
void TWSelData::FormDeactivate() {
    if (model_.Changed())
        StoreProtocolFlags();
}

void TWSelData::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window, and do not count as a new showing.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TWSelData::changeEvent(QEvent* event) {
    // Qt sends this event for gaining and for losing activation, so the current state decides
    // which handler runs.
    if (event->type() == QEvent::ActivationChange)
        isActiveWindow() ? FormActivate() : FormDeactivate();
    QDialog::changeEvent(event);
}

void TWSelData::done(int result) {
    // Must come before the base call, which ends the modal loop and gives control back to the
    // caller.
    FormDeactivate();
    QDialog::done(result);
}

// ---- moves

void TWSelData::MoveSelected(SelTree from) {
    QTreeWidget* source = from == SelTree::Data ? TreeData : TreeOut;
    QTreeWidget* target = from == SelTree::Data ? TreeOut : TreeData;
    source->setFocus();
    // A position rather than an item pointer is kept, because SyncTrees deletes the event items
    // before the work is finished.
    const std::optional<SelNode> node = NodeOf(source->currentItem());
    if (!node)
        return;
    const std::optional<std::size_t> group = model_.Move(from, *node);
    SyncTrees();
    // The returned group index is also a row of the target tree, so the group that received the
    // events is opened there.
    if (group)
        target->expandRecursively(target->model()->index(static_cast<int>(*group), 0));
    // SyncTrees runs with the tree signals blocked, so no selection handler refreshes the buttons;
    // it has to be done here.
    ShowButtons();
}

void TWSelData::BtAddClick() {
    MoveSelected(SelTree::Data);
}

void TWSelData::BtDelClick() {
    MoveSelected(SelTree::Out);
}

void TWSelData::BtAllAddClick() {
    model_.MoveAll(SelTree::Data);
    SyncTrees();
    ShowButtons();
}

void TWSelData::BtAllDelClick() {
    model_.MoveAll(SelTree::Out);
    SyncTrees();
    ShowButtons();
}

// Each group node gets the events the model holds; groups keep their expansion. Nothing stays
// selected after a move.
void TWSelData::SyncTrees() {
    for (QTreeWidget* tree : {TreeData, TreeOut}) {
        // Without the block, clearing the current item would enter the selection handlers in the
        // middle of the rebuild.
        const QSignalBlocker quiet(tree);
        // Painting is held back until the tree is complete, which avoids a repaint for each node.
        tree->setUpdatesEnabled(false);
        tree->setCurrentItem(nullptr);
        const SelGroups& groups = model_.Tree(Which(tree));
        for (int g = 0; g < tree->topLevelItemCount(); ++g) {
            QTreeWidgetItem* group = tree->topLevelItem(g);
            // takeChildren hands the items over to the caller, so they are deleted here. The group
            // item itself stays, and with it its expansion.
            qDeleteAll(group->takeChildren());
            TreeGetImageIndex(group);
            // The index is valid while the model has at least as many groups as FormCreate put in
            // the tree; a new model therefore needs new group nodes too.
            for (const SelEvent& e : groups[static_cast<std::size_t>(g)].events) {
                auto* node = new QTreeWidgetItem(group, QStringList(platform::qtText(e.text)));
                node->setData(0, kNumberRole, e.number);
                // The node must already hang under its group, since NodeOf finds its position
                // through the parent and the tree.
                TreeGetImageIndex(node);
            }
        }
        tree->clearSelection();
        tree->setUpdatesEnabled(true);
    }
}

// ---- selection and buttons

void TWSelData::TreeDataChange(QTreeWidgetItem* node) {
    model_.SelectionChanged(SelTree::Data, NodeOf(node));
    ShowButtons();
}

void TWSelData::TreeOutChange(QTreeWidgetItem* node) {
    model_.SelectionChanged(SelTree::Out, NodeOf(node));
    ShowButtons();
}

void TWSelData::TreeDataChanging(QTreeWidgetItem* node) {
    model_.SelectionChanging(NodeOf(node));
    ShowButtons();
}

void TWSelData::TreeDataDblClick() {
    // A double click follows the same permission as the button, so a move the model disallows
    // cannot be made this way.
    if (BtAdd->isEnabled())
        BtAddClick();
}

void TWSelData::TreeOutDblClick() {
    if (BtDel->isEnabled())
        BtDelClick();
}

void TWSelData::TreeGetImageIndex(QTreeWidgetItem* node) {
    const std::optional<SelNode> at = NodeOf(node);
    if (!at)
        return;
    if (!at->IsEvent()) {
        node->setIcon(0, NodeIcon(GroupImages(at->group)));
        return;
    }
    const SelGroups& groups = model_.Tree(Which(node->treeWidget()));
    const auto index = static_cast<std::size_t>(at->event);
    const std::vector<SelEvent>& events = groups[at->group].events;
    // An event position beyond the model's list uses gr 0: position 2 in a group of two events
    // falls back to it.
    node->setIcon(0, NodeIcon(EventImages(index < events.size() ? events[index].gr : 0)));
}

void TWSelData::UpdateButtons() {
    // Recalculates the states in the model; ShowButtons by itself just copies them to the widgets.
    model_.UpdateButtons();
    ShowButtons();
}

void TWSelData::ShowButtons() {
    const SelButtons& b = model_.Buttons();
    BtAdd->setEnabled(b.BtAdd);
    BtDel->setEnabled(b.BtDel);
    BtAllAdd->setEnabled(b.BtAllAdd);
    BtAllDel->setEnabled(b.BtAllDel);
}

void TWSelData::StoreProtocolFlags() {
    if (Cfg)
        model_.StoreProtocolFlags(*Cfg);
}

// Gives a group node event -1 and an event node its index among the children. The third event of
// the second group is {1, 2}. A null item, or one outside a tree, gives nothing.
std::optional<SelNode> TWSelData::NodeOf(QTreeWidgetItem* item) const {
    if (!item || !item->treeWidget())
        return std::nullopt;
    QTreeWidget* tree = item->treeWidget();
    if (!item->parent())
        return SelNode{static_cast<std::size_t>(tree->indexOfTopLevelItem(item)), -1};
    return SelNode{static_cast<std::size_t>(tree->indexOfTopLevelItem(item->parent())),
                   item->parent()->indexOfChild(item)};
}

SelTree TWSelData::Which(const QTreeWidget* tree) const {
    return tree == TreeData ? SelTree::Data : SelTree::Out;
}

// ---- the window of the run

TWSelData& EnsureWSelData() {
    auto& owner = Owner();
    if (!owner) {
        // The static makes the connection once, however many times the window is made anew.
        // Freeing at aboutToQuit deletes the widget while the application object still exists.
        static const bool freedAtQuit = [] {
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, &FreeWSelData);
            return true;
        }();
        (void)freedAtQuit;
        owner.reset(new TWSelData());
        WSelData = owner.get();
    }
    return *owner;
}

int ShowWSelData() {
    return EnsureWSelData().exec();
}

void ReplaceWSelData() {
    // No window means no replacement; one is built when EnsureWSelData is next called.
    if (!Owner())
        return;
    // The old window has to go first, or EnsureWSelData would simply return it.
    FreeWSelData();
    EnsureWSelData();
}

void ApplyEventChoice(TCfg& cfg) {
    // Without a window there is no choice to apply, and the description stays as it was built.
    if (Owner())
        Owner()->Model().ApplyChoice(cfg);
}

std::set<int> EventChoiceLeftOut(const TCfg& cfg) {
    return Owner() ? Owner()->Model().LeftOut(cfg) : std::set<int>{};
}

void FreeWSelData() {
    Owner().reset();
    // A QPointer clears itself when its object is destroyed, but the deleter skips destruction
    // once the application is gone, so it is also cleared by hand.
    WSelData = nullptr;
}

} // namespace info
