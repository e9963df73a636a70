/*
 * Builds the widgets that show and steer a download, and refreshes the progress read-outs. Both
 * group boxes create their fields first and then hand them to one helper that lays them out under
 * captions, so rows look alike in each. Afterwards the progress group is driven from outside: the
 * maximum sets the bar's range, and later positions are clamped to it. Qt parents own the widgets;
 * no signal is connected here.
 */
#include "link/ui/DownloadControls.h"

#include "platform/qt/text.h"
#include "platform/qt/window_util.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace stationlink {

// Plain text keeps a path or message containing "<" from being rendered as markup.
QLabel* SunkenPanel(QWidget* parent, int minWidth) {
    auto* label = new QLabel(parent);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMinimumWidth(minWidth);
    label->setTextFormat(Qt::PlainText);
    return label;
}

DownloadButtons AddDownloadButtons(QBoxLayout* row, QWidget* parent, const QString& stopCaption,
                                   int minWidth) {
    const DownloadButtons buttons{new QPushButton(QStringLiteral("&Запросить   "), parent),
                                  new QPushButton(QStringLiteral("Про&должить"), parent),
                                  new QPushButton(stopCaption, parent)};
    for (QPushButton* b : {buttons.bbStart, buttons.bbReStart, buttons.bbStop}) {
        // With 0 the layout falls back on the button's own size hint.
        b->setMinimumWidth(minWidth);
        row->addWidget(b);
    }
    return buttons;
}

namespace {

// A file name wider than this breaks into lines.
constexpr int kWidestFileName = 420;
constexpr int kInitialProgressMax = 256;

// A caption in the first column beside each widget in the second, from the grid's first row;
// returns the row after them.
int AddCaptionedRows(QGridLayout* grid, QWidget* parent,
                     std::initializer_list<std::pair<const char*, QWidget*>> rows) {
    int r = 0;
    for (const auto& [caption, widget] : rows) {
        grid->addWidget(new QLabel(platform::qtText(caption), parent), r, 0);
        grid->addWidget(widget, r, 1);
        ++r;
    }
    return r;
}

} // namespace

DownloadProgressGroup::DownloadProgressGroup(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), grid_(new QGridLayout(this)) {
    RestBuf = SunkenPanel(this, 60);
    ProcessPanel = SunkenPanel(this, 60);
    OutFPanel = SunkenPanel(this, 250);
    // Rows 0 to 2 are filled and 3 comes back for the bar, so the first free row is 4; kRows must
    // change along with this list.
    const int r = AddCaptionedRows(grid_, this,
                                   {
                                       {"Количество оставшихся буферов", RestBuf},
                                       {"Процент завершения передачи, %", ProcessPanel},
                                       {"Формирую файл", OutFPanel},
                                   });
    ProgressBar = new QProgressBar(this);
    ProgressBar->setTextVisible(false); // the percent stands beside it
    ProgressBar->setRange(0, kInitialProgressMax);
    ProgressBar->setValue(0);
    grid_->addWidget(ProgressBar, r, 0, 1, 2);
}

void DownloadProgressGroup::ShowFileName(std::string_view path) {
    const QString text = platform::qtText(path);
    // Measured before the text is set. With 12 pixels around, a 300-pixel path needs 312 and stays
    // on one line; a 500-pixel path needs 512, so the panel stops at 420 and the text wraps at
    // 408. The minimum width only grows, so a shorter path later doesn't make the panel jump back.
    const QFontMetrics metrics(OutFPanel->font());
    // Around the text: the frame, and the indent that a framed label keeps (half an x a side).
    const int around = OutFPanel->width() - OutFPanel->contentsRect().width() +
                       metrics.horizontalAdvance(QLatin1Char('x'));
    const int needed = metrics.horizontalAdvance(text) + around;
    OutFPanel->setMinimumWidth(
        std::max(OutFPanel->minimumWidth(), std::min(needed, kWidestFileName)));
    platform::setLabelText(OutFPanel,
                           needed > kWidestFileName
                               ? platform::wrapText(text, metrics, kWidestFileName - around)
                               : text);
}

void DownloadProgressGroup::SetProgressMax(int total) {
    // A range of 0 to 0 would turn the bar into Qt's endless busy indicator, so an empty download
    // gets a maximum of 1.
    ProgressBar->setRange(0, std::max(total, 1));
}

void DownloadProgressGroup::ShowProgress(std::string_view rest, std::string_view percent,
                                         int position) {
    platform::setLabelText(RestBuf, platform::qtText(rest));
    platform::setLabelText(ProcessPanel, platform::qtText(percent));
    // QProgressBar ignores a value outside its range: unclamped, 300 with a maximum of 256 would
    // leave the bar where it stood instead of full.
    ProgressBar->setValue(std::clamp(position, 0, ProgressBar->maximum()));
}

PlaceGroup::PlaceGroup(QWidget* parent)
    : QGroupBox(QStringLiteral("Параметры месторождения"), parent) {
    auto* grid = new QGridLayout(this);
    Mesto = new QLineEdit(this);
    Kust = new QLineEdit(this);
    Skv = new QLineEdit(this);
    AddCaptionedRows(grid, this,
                     {
                         {"Наименование месторождения", Mesto},
                         {"Номер куста", Kust},
                         {"Номер скважины", Skv},
                     });
    SaveMesto = new QPushButton(QStringLiteral("Запо&мнить"), this);
    BitBtn3 = new QPushButton(QStringLiteral("Очистить п&араметры"), this);
    // The buttons sit in a third column beside the first two rows, so the row count returned above
    // isn't needed.
    grid->addWidget(SaveMesto, 0, 2);
    grid->addWidget(BitBtn3, 1, 2);
}

} // namespace stationlink
