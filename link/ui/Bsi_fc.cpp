/*
 * Shows the download window and connects it to core_, which holds the logic of the exchange.
 * Clicks, shortcuts and activation go to core_, and core_ answers through the view methods, which
 * set panels, progress and buttons. Work in steps runs over a zero-interval timer: WantIdle arms
 * it, and MyApp2Idle disarms it and calls core_.Idle, so the event loop gets its turn between
 * steps. Panel texts may widen the window as they arrive.
 */
#include "link/ui/Bsi_fc.h"

#include "link/ui/DownloadControls.h"

#include "platform/qt/messages.h"
#include "platform/qt/text.h"
#include "platform/qt/window_util.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace stationlink {

namespace {

// Limit in pixels up to which a panel grows for its text; beyond it the text is wrapped.
constexpr int kWidestPanel = 380;
const QColor kAnswerColour(0x00, 0x80, 0x80); // teal

QLabel* Panel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMinimumWidth(120);
    return label;
}

QLineEdit* ReadOnlyEdit(QWidget* parent, const QString& mask) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setInputMask(mask);
    return edit;
}

// Alt shortcuts: the Latin key that carries the caption's underlined Cyrillic letter on a
// Russian layout, and the key code of that letter (Qt gives a letter's upper-case code).
enum class Shortcut { Start, Continue, Stop, Erase, Save, ClearNames };
// Either code selects the target: Alt with Key_P or with 0x0417 both mean Start, whichever
// keyboard layout is active.
struct ShortcutKey {
    int latin;
    int cyrillic;
    Shortcut target;
};
constexpr std::array<ShortcutKey, 6> kShortcuts{{
    {Qt::Key_P, 0x0417, Shortcut::Start},
    {Qt::Key_L, 0x0414, Shortcut::Continue},
    {Qt::Key_J, 0x041E, Shortcut::Stop},
    {Qt::Key_B, 0x0418, Shortcut::Erase},
    {Qt::Key_V, 0x041C, Shortcut::Save},
    {Qt::Key_F, 0x0410, Shortcut::ClearNames},
}};

} // namespace

// The parameter has been moved from by the time core_ is built, so core_ takes its settings from
// variant_. It also gets this window as its view before the controls exist; BuildForm has to run
// before core_ calls any view method.
TFC_BSI::TFC_BSI(const BsiLink& link, BsiVariant variant, QWidget* parent)
    : QWidget(parent, Qt::Window), variant_(std::move(variant)),
      core_(link, variant_.download, *this) {
    BuildForm();
    MyApp2 = new QTimer(this);
    MyApp2->setInterval(0);
    connect(MyApp2, &QTimer::timeout, this, &TFC_BSI::MyApp2Idle);
    DateTimer = new QTimer(this);
    DateTimer->setInterval(1000);
    connect(DateTimer, &QTimer::timeout, this, &TFC_BSI::DateTimerTimer);
    DateTimer->start();
    EditDate->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yy")));
    // Fills the clock now; the timer's first tick comes a second later.
    DateTimerTimer();
}

TFC_BSI::~TFC_BSI() = default;

QGroupBox* TFC_BSI::BuildExchangeGroup() {
    auto* group = new QGroupBox(platform::qtText(variant_.dialogCaption), this);
    auto* grid = new QGridLayout(group);
    OutPanel = Panel(group);
    OutPanel->setToolTip(QStringLiteral("Команда от МЕК к Внешнему Устройству"));
    InPanel = Panel(group);
    InPanel->setToolTip(QStringLiteral("Ответ Внешнего Устройства к МЕК"));
    ErrPanel = Panel(group);
    grid->addWidget(new QLabel(platform::qtText(variant_.leftLabel), group), 0, 0);
    grid->addWidget(OutPanel, 0, 1);
    grid->addWidget(new QLabel(platform::qtText(variant_.rightLabel), group), 1, 0);
    grid->addWidget(InPanel, 1, 1);
    grid->addWidget(ErrPanel, 2, 1);
    EditDate = ReadOnlyEdit(group, QStringLiteral("90.90.00;_"));
    EditTime = ReadOnlyEdit(group, QStringLiteral("90:00:00;_"));
    grid->addWidget(EditDate, 0, 2);
    grid->addWidget(EditTime, 1, 2);
    return group;
}

// The group creates and owns its widgets; the members set here are just shortcuts to them.
// Continue and Stop start disabled, and core_ enables them through SetDownloadButtons or
// DownloadFinished.
QGroupBox* TFC_BSI::BuildProgressGroup() {
    progress_ = new DownloadProgressGroup(platform::qtText(variant_.requestCaption), this);
    RestBuf = progress_->RestBuf;
    ProcessPanel = progress_->ProcessPanel;
    OutFPanel = progress_->OutFPanel;
    ProgressBar = progress_->ProgressBar;
    auto* buttons = new QHBoxLayout;
    const DownloadButtons download =
        AddDownloadButtons(buttons, progress_, platform::qtText(variant_.stopCaption));
    bbStart = download.bbStart;
    bbReStart = download.bbReStart;
    bbStop = download.bbStop;
    ClrBsi = new QPushButton(QStringLiteral("Очистить БС&И"), progress_);
    bbReStart->setEnabled(false);
    bbStop->setEnabled(false);
    buttons->addWidget(ClrBsi);
    progress_->Grid()->addLayout(buttons, progress_->FirstFreeRow(), 0, 1, 2);
    connect(bbStart, &QPushButton::clicked, this, &TFC_BSI::bbStartClick);
    connect(bbReStart, &QPushButton::clicked, this, &TFC_BSI::bbReStartClick);
    connect(bbStop, &QPushButton::clicked, this, &TFC_BSI::bbStopClick);
    connect(ClrBsi, &QPushButton::clicked, this, &TFC_BSI::ClrBsiClick);
    return progress_;
}

QGroupBox* TFC_BSI::BuildPlaceGroup() {
    auto* group = new PlaceGroup(this);
    Mesto = group->Mesto;
    Kust = group->Kust;
    Skv = group->Skv;
    SaveMesto = group->SaveMesto;
    BitBtn3 = group->BitBtn3;
    connect(SaveMesto, &QPushButton::clicked, this, &TFC_BSI::SaveMestoClick);
    connect(BitBtn3, &QPushButton::clicked, this, &TFC_BSI::BitBtn3Click);
    return group;
}

// A text wider than its panel makes the panel wider, up to kWidestPanel; a longer one is broken
// into lines. The window grows to hold it: no text is cut.
void TFC_BSI::SetPanelText(QLabel* panel, const QString& text) {
    const QFontMetrics metrics(panel->font());
    // Around the text: the frame, and the indent that a framed label keeps (half an x a side).
    const int around = panel->width() - panel->contentsRect().width() +
                       metrics.horizontalAdvance(QLatin1Char('x'));
    const int needed = metrics.horizontalAdvance(text) + around;
    // A text that fits leaves the layout untouched, so the window does not move with each short
    // message.
    if (needed <= panel->width()) {
        panel->setText(text);
        return;
    }
    // With 10 pixels around it, a 300-pixel text needs 310 and the panel's minimum becomes 310; a
    // 500-pixel text needs 510, so the minimum becomes 380 and the text is wrapped at 370. Taking
    // the larger minimum keeps a widened panel from shrinking again.
    panel->setMinimumWidth(std::max(panel->minimumWidth(), std::min(needed, kWidestPanel)));
    panel->setText(needed > kWidestPanel ? platform::wrapText(text, metrics, kWidestPanel - around)
                                         : text);
    FitTexts();
}

void TFC_BSI::FitTexts() {
    // The layout has to take in the new minimum widths first, or minimumSizeHint would give the
    // old size. expandedTo lets the window grow but not shrink.
    layout()->activate();
    resize(size().expandedTo(minimumSizeHint()));
}

// The event filters go in last, because findChildren sees just the controls that exist by then; a
// control added afterwards would not pass on the shortcuts.
void TFC_BSI::BuildForm() {
    setWindowTitle(platform::qtText(variant_.caption));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildExchangeGroup());
    layout->addWidget(BuildProgressGroup());
    layout->addWidget(BuildPlaceGroup());
    // The shortcuts work whichever control has the focus.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

// ---------------------------------------------------------------- DownloadView

void TFC_BSI::WantIdle() {
    // Requests made before the timer fires fold into one call of core_.Idle.
    MyApp2->start();
}

void TFC_BSI::Beep() {
    QApplication::beep();
}

void TFC_BSI::ShowCommand(std::string_view name) {
    SetPanelText(OutPanel, platform::qtText(name));
}

void TFC_BSI::ShowAnswer(std::string_view text) {
    SetPanelText(InPanel, platform::qtText(text));
}

void TFC_BSI::MarkAnswer() {
    // The colour stays for later answers: ClearAnswer empties the text but leaves the palette.
    QPalette palette = InPanel->palette();
    palette.setColor(QPalette::WindowText, kAnswerColour);
    InPanel->setPalette(palette);
}

void TFC_BSI::ShowError(std::string_view text) {
    SetPanelText(ErrPanel, platform::qtText(text));
}

bool TFC_BSI::ErrorShown() const {
    // The panel's text is itself the error state, so whatever sets or clears it changes this
    // answer.
    return !ErrPanel->text().isEmpty();
}

void TFC_BSI::ClearAnswer() {
    if (!InPanel->text().isEmpty())
        InPanel->clear();
}

// ---------------------------------------------------------------- ProtView

void TFC_BSI::ShowFileName(std::string_view path) {
    progress_->ShowFileName(path);
    FitTexts();
}

void TFC_BSI::SetProgressMax(std::uint16_t total) {
    progress_->SetProgressMax(total);
}

void TFC_BSI::ShowProgress(std::uint16_t total, std::uint16_t rest) {
    const Progress p = ProgressOf(total, rest);
    progress_->ShowProgress(std::to_string(p.rest), std::to_string(p.percent), p.position);
}

void TFC_BSI::SetDownloadButtons(bool start, bool resume, bool stop) {
    bbStart->setEnabled(start);
    bbReStart->setEnabled(resume);
    bbStop->setEnabled(stop);
}

void TFC_BSI::EnableSaveMesto(bool enabled) {
    SaveMesto->setEnabled(enabled);
}

void TFC_BSI::ShowWriteError(std::string_view text) {
    // The view may no longer be valid when the timer fires, so the box gets its own copy of the
    // text. With this window as context, the call is dropped if the window is destroyed first.
    const QString message = platform::qtText(text);
    SetPanelText(ErrPanel, message);
    // Shown after the idle handler returns, so the link goes on being served meanwhile.
    QTimer::singleShot(0, this, [message] { platform::showErrorBox(message.toStdString()); });
}

void TFC_BSI::DownloadFinished(bool canContinue) {
    bbReStart->setEnabled(canContinue);
}

// ---------------------------------------------------------------- handlers

void TFC_BSI::FormActivate() {
    // Reached from showEvent and again on each activation, so core_.Activate has to bear repeated
    // calls. The erase button is updated afterwards, from the state that Activate leaves.
    core_.Activate();
    ClrBsi->setVisible(core_.EraseAvailable());
}

// The button is disabled last, after core_ has taken the names, and stays so until core_ calls
// EnableSaveMesto.
void TFC_BSI::SaveMestoClick() {
    core_.SaveMesto(Mesto->text().trimmed().toStdString(), Kust->text().trimmed().toStdString(),
                    Skv->text().trimmed().toStdString());
    SaveMesto->setEnabled(false);
}

void TFC_BSI::BitBtn3Click() {
    Mesto->clear();
    Kust->clear();
    Skv->clear();
}

// True means the key was a shortcut and is used up, even if its button could not be clicked; the
// focused control then does not get it. Without Alt, or with an unknown key, the result is false.
bool TFC_BSI::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (!(modifiers & Qt::AltModifier))
        return false;
    const auto it = std::ranges::find_if(
        kShortcuts, [key](const ShortcutKey& s) { return s.latin == key || s.cyrillic == key; });
    if (it == kShortcuts.end())
        return false;
    // Indexed by Shortcut, so the order must match that enum: Erase is 3 and gives ClrBsi.
    QPushButton* const targets[] = {bbStart, bbReStart, bbStop, ClrBsi, SaveMesto, BitBtn3};
    QPushButton* button = targets[static_cast<int>(it->target)];
    // FormActivate hides the erase button when erasing is not available, so here its visibility
    // decides. click() does nothing on a disabled button, which covers the case of one that is
    // shown but disabled.
    if (it->target == Shortcut::Erase ? !button->isHidden() : button->isEnabled())
        button->click();
    return true;
}

void TFC_BSI::MyApp2Idle() {
    // Stopped before the call, so that a WantIdle made inside core_.Idle arms the timer again;
    // stopping afterwards would lose that request.
    MyApp2->stop();
    core_.Idle();
}

void TFC_BSI::DateTimerTimer() {
    EditTime->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
}

// ---------------------------------------------------------------- Qt events

void TFC_BSI::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (variant_.centred)
        platform::centreOnScreen(this);
    FormActivate();
}

void TFC_BSI::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Qt sends this event both when the window gains and when it loses activation; isActiveWindow
    // tells which.
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            FormActivate();
        else
            FormDeactivate();
    }
}

void TFC_BSI::closeEvent(QCloseEvent* event) {
    // core_ is told first, so that the result sent with the signal is read after it has dealt with
    // the closing.
    core_.Closed();
    event->accept();
    emit closedWith(core_.ModalResult());
}

// Sees a key press before the control it is meant for; returning true keeps it from that control.
bool TFC_BSI::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (FormKeyDown(key->key(), key->modifiers()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Covers keys sent to the window itself, since the filter is installed on its children.
void TFC_BSI::keyPressEvent(QKeyEvent* event) {
    if (FormKeyDown(event->key(), event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

} // namespace stationlink
