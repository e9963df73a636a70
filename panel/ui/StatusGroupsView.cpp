/*
 * Shows one page of status lights as a grid of titled groups with eight lamps each. The
 * constructor builds the groups from the page's layout table with every lamp dark, and Sync() then
 * lights or darkens them by enabling the buttons. Sync() is cheap to repeat: it stops at an
 * unchanged revision and passes over groups whose stamp is unchanged.
 */
#include "panel/ui/StatusGroupsView.h"

#include "panel/ui/Glyphs.h"
#include "platform/qt/text.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace panel {

StatusGroupsView::StatusGroupsView(StatusPage page, int columns, QWidget* parent)
    : QWidget(parent), page_(page) {
    const std::span<const StatusGroupLayout> layouts =
        page == StatusPage::Converter ? ConverterGroups() : StationGroups();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    const QIcon lamp = LampIcon();
    for (std::size_t g = 0; g < layouts.size(); ++g) {
        auto* box = new QGroupBox(platform::qtText(layouts[g].caption), this);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(4, 2, 4, 2);
        column->setSpacing(1);
        std::array<QToolButton*, 8> row{};
        for (int bit = 0; bit < 8; ++bit) {
            auto* b = new QToolButton(box);
            b->setText(platform::qtText(layouts[g].bits[static_cast<std::size_t>(bit)]));
            b->setIcon(lamp);
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            b->setAutoRaise(true);
            b->setFocusPolicy(Qt::NoFocus);
            b->setEnabled(false); // dark until a set bit lights it
            column->addWidget(b);
            row[static_cast<std::size_t>(bit)] = b;
        }
        const int i = static_cast<int>(g);
        // Fills the grid row by row: with 2 columns, group 3 goes to row 1, column 1. columns must
        // not be 0.
        grid->addWidget(box, i / columns, i % columns);
        groups_.push_back(box);
        buttons_.push_back(row);
    }
    // Starts from all ones and not zero, so that a first stamp of 0 still counts as a change.
    shown_.assign(groups_.size(), ~0U);
}

QToolButton* StatusGroupsView::Button(std::size_t group, int bit) const {
    // at() throws for a bad group or bit; a negative bit becomes a huge index and is caught too.
    return buttons_.at(group).at(static_cast<std::size_t>(bit));
}

void StatusGroupsView::Sync(const StatusLights& lights) {
    // Lights of another page leave both lamps and revision_ as they were.
    if (lights.Page() != page_ || lights.Revision() == revision_)
        return;
    revision_ = lights.Revision();
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        // The index g is shared with the lights, so the layout table must list its groups in the
        // same order.
        if (shown_[g] == lights.Stamp(g))
            continue;
        shown_[g] = lights.Stamp(g);
        for (int bit = 0; bit < 8; ++bit)
            Button(g, bit)->setEnabled(lights.Lit(g, bit));
    }
}

} // namespace panel
