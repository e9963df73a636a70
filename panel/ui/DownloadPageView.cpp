/*
 * Builds the download page's widgets and keeps them in step with two shared objects: the page,
 * which holds the state of the request, and the panel, which holds the place texts. A click goes
 * to the page's handler of the same name, and Sync then copies the resulting display state back
 * into the widgets. Typing in a place edit writes straight to the panel. Page state is copied only
 * when its revision differs from the one last shown, whereas place texts are compared on every
 * Sync. Both objects are held by reference and must outlive the view.
 */
#include "panel/ui/DownloadPageView.h"

#include "panel/ui/Glyphs.h"
#include "platform/qt/colour.h"
#include "platform/qt/messages.h"
#include "platform/qt/text.h"
#include "platform/qt/window_util.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace panel {

DownloadPageView::DownloadPageView(DownloadPage& page, PanelDisplay& panel, QWidget* parent)
    : QWidget(parent), page_(page), panel_(panel) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(6);
    layout->addWidget(BuildProgress(), 0, 0);
    layout->addWidget(BuildKinds(), 0, 1);
    layout->addWidget(BuildButtons(), 1, 0, 1, 2);
    layout->addWidget(BuildPlace(), 2, 0, 1, 2);
    // The empty row 3 and column 2 take the spare space, which keeps the groups together at the
    // top left.
    layout->setRowStretch(3, 1);
    layout->setColumnStretch(2, 1);
    // Sync uses the widgets made by all four Build methods, so it comes last. revision_ starts at
    // the largest unsigned value, so a page whose revision counts from a small number is shown in
    // full here.
    Sync();
}

QWidget* DownloadPageView::BuildProgress() {
    progress_ = new stationlink::DownloadProgressGroup(
        QStringLiteral("Состояние запроса накопленной информации "), this);
    // These pointers are shortcuts to labels and a bar that the group made; the view does not
    // delete them.
    RestBuf = progress_->RestBuf;
    ProcessPanel = progress_->ProcessPanel;
    OutFPanel = progress_->OutFPanel;
    ProgressBar = progress_->ProgressBar;
    return progress_;
}

QWidget* DownloadPageView::BuildKinds() {
    auto* group = new QGroupBox(QStringLiteral("Тип запроса"), this);
    auto* grid = new QGridLayout(group);
    const char* captions[] = {"Систем&ный протокол", "&Техпротокол", "Прото&кол параметров"};
    for (std::size_t i = 0; i < kKindButtons; ++i) {
        auto* b = new QToolButton(group);
        b->setText(platform::qtText(captions[i]));
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The lambda copies i, as the loop variable is gone by the time of a click. Qt emits
        // clicked for the operator's clicks but not for setChecked, so SyncKinds does not set off
        // a new request; `down` is the state after the click.
        connect(b, &QToolButton::clicked, this, [this, i](bool down) { KindClicked(i, down); });
        KindButtons[i] = b;
        KindLabels[i] = new QLabel(group);
        // Keeps the column at least 90 pixels wide while a label is empty.
        KindLabels[i]->setMinimumWidth(90);
        grid->addWidget(b, static_cast<int>(i), 0);
        grid->addWidget(KindLabels[i], static_cast<int>(i), 1);
    }
    return group;
}

QWidget* DownloadPageView::BuildButtons() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const stationlink::DownloadButtons buttons =
        stationlink::AddDownloadButtons(layout, row, QStringLiteral("&Остановить "), 130);
    bbStart = buttons.bbStart;
    bbReStart = buttons.bbReStart;
    bbStop = buttons.bbStop;
    layout->addStretch();
    connect(bbStart, &QPushButton::clicked, this, &DownloadPageView::bbStartClick);
    connect(bbReStart, &QPushButton::clicked, this, &DownloadPageView::bbReStartClick);
    connect(bbStop, &QPushButton::clicked, this, &DownloadPageView::bbStopClick);
    return row;
}

QWidget* DownloadPageView::BuildPlace() {
    auto* group = new stationlink::PlaceGroup(this);
    Mesto = group->Mesto;
    Kust = group->Kust;
    Skv = group->Skv;
    SaveMesto = group->SaveMesto;
    BitBtn3 = group->BitBtn3;
    Mesto->setMinimumWidth(300);
    // textEdited fires for typing and not for setText, so a text that SyncPlace puts in the edit
    // is not written back to the panel.
    connect(Mesto, &QLineEdit::textEdited, this,
            [this](const QString& t) { panel_.Mesto = t.toStdString(); });
    connect(Kust, &QLineEdit::textEdited, this,
            [this](const QString& t) { panel_.Kust = t.toStdString(); });
    connect(Skv, &QLineEdit::textEdited, this,
            [this](const QString& t) { panel_.Skv = t.toStdString(); });
    connect(SaveMesto, &QPushButton::clicked, this, &DownloadPageView::SaveMestoClick);
    return group;
}

// ---------------------------------------------------------------- handlers

void DownloadPageView::KindClicked(std::size_t button, bool down) {
    // The button's new state is stored first, so the page's handler finds it in the display.
    // Calling an sbInfo handler directly leaves kindDown as it was.
    page_.display.kindDown[button] = down;
    if (button == 0)
        sbInfo1Click();
    else if (button == 1)
        sbInfo2Click();
    else
        sbInfo3Click();
}

void DownloadPageView::sbInfo1Click() {
    page_.sbInfo1Click();
    Sync();
}

void DownloadPageView::sbInfo2Click() {
    page_.sbInfo2Click();
    Sync();
}

void DownloadPageView::sbInfo3Click() {
    page_.sbInfo3Click();
    Sync();
}

void DownloadPageView::bbStartClick() {
    page_.bbStartClick();
    Sync();
}

void DownloadPageView::bbReStartClick() {
    page_.bbReStartClick();
    Sync();
}

void DownloadPageView::bbStopClick() {
    page_.bbStopClick();
    Sync();
}

void DownloadPageView::SaveMestoClick() {
    // The page gets the texts as they stand in the edits at the click.
    page_.SaveMestoClick(Mesto->text().toStdString(), Kust->text().toStdString(),
                         Skv->text().toStdString());
    Sync();
}

// ---------------------------------------------------------------- display

void DownloadPageView::Sync() {
    // Runs before the revision check because the panel's texts can change without the page's
    // revision moving, as they do when the operator types.
    SyncPlace();
    const DownloadPageDisplay& d = page_.display;
    if (d.revision == revision_)
        return;
    revision_ = d.revision;
    progress_->ShowFileName(d.OutFPanel);
    // The maximum goes before the position, so that the position is shown against the new range.
    progress_->SetProgressMax(d.ProgressMax);
    progress_->ShowProgress(d.RestBuf, d.ProcessPanel, d.ProgressPosition);
    bbStart->setEnabled(d.bbStart);
    bbReStart->setEnabled(d.bbReStart);
    bbStop->setEnabled(d.bbStop);
    SaveMesto->setEnabled(d.SaveMesto);
    SyncKinds();
    // std::exchange empties the message as it is queued, so a later Sync does not show it twice.
    // The zero timer fires once control is back in the event loop, and with `this` as its context
    // it is dropped if the view is gone by then.
    if (!d.writeErrorBox.empty()) {
        // Said once the exchange loop has returned, so that the link goes on being served.
        QTimer::singleShot(0, this, [text = std::exchange(page_.display.writeErrorBox, {})] {
            platform::showErrorBox(text);
        });
    }
}

void DownloadPageView::SyncKinds() {
    const DownloadPageDisplay& d = page_.display;
    for (std::size_t i = 0; i < kKindButtons; ++i) {
        KindButtons[i]->setChecked(d.kindDown[i]);
        KindButtons[i]->setEnabled(d.kindEnabled[i]);
        // The picture is loaded again only when its name changes. The null icon test covers the
        // first pass, where an empty name would equal the empty stored one and leave the button
        // without a glyph.
        if (glyphs_[i] != d.kindGlyph[i] || KindButtons[i]->icon().isNull()) {
            glyphs_[i] = d.kindGlyph[i];
            // The fallback drawing follows the picture's name and not kindDown: a name equal to
            // IconDown gets the tick, another name the empty box.
            const bool down = d.kindGlyph[i] == page_.Unit().IconDown;
            KindButtons[i]->setIcon(QIcon(KindGlyph(d.kindGlyph[i], down)));
        }
        platform::setLabelText(KindLabels[i], d.kindLabel[i]);
        QPalette pal = KindLabels[i]->palette();
        pal.setColor(QPalette::WindowText, platform::qtColour(d.kindLabelColour[i]));
        KindLabels[i]->setPalette(pal);
    }
}

// The edits show the panel's texts; what the operator types goes there.
void DownloadPageView::SyncPlace() {
    const std::pair<QLineEdit*, const std::string*> edits[] = {
        {Mesto, &panel_.Mesto}, {Kust, &panel_.Kust}, {Skv, &panel_.Skv}};
    for (const auto& [edit, text] : edits) {
        const QString q = platform::qtText(*text);
        // setText moves the cursor to the end. Text just typed is already in the panel and
        // compares equal, so an operator correcting the middle of a name keeps his place.
        if (edit->text() != q)
            edit->setText(q);
    }
}

} // namespace panel
