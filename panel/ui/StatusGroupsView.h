#pragma once
// The status groups of a mode page: a group box per status byte with its eight buttons, a lit
// button for each set bit. Shows the panel's StatusLights while they are the page's.
#include "panel/StatusBits.h"

#include <QWidget>

#include <array>
#include <vector>

class QGroupBox;
class QToolButton;

namespace panel {

class StatusGroupsView : public QWidget {
    Q_OBJECT
public:
    // `columns` group boxes side by side.
    StatusGroupsView(StatusPage page, int columns, QWidget* parent = nullptr);
    // Redraws the groups whose byte changed.
    void Sync(const StatusLights& lights);

    QGroupBox* Group(std::size_t i) const { return groups_.at(i); }
    QToolButton* Button(std::size_t group, int bit) const;

private:
    StatusPage page_;
    std::vector<QGroupBox*> groups_;
    std::vector<std::array<QToolButton*, 8>> buttons_;
    std::vector<unsigned> shown_; // the stamp each group was drawn at
    unsigned revision_ = ~0U;
};

} // namespace panel
