/*
 * Runs the panel window as a mirror of a core object: a handler passes its event to core_ or
 * window_, and Refresh then copies the resulting display state into the widgets. The constructor
 * builds the widgets first, then the timers and connections, and runs FormCreate last. The core
 * calls back through PanelHost to turn a page, redraw the status or ask for an idle moment. That
 * request starts a zero-interval timer, whose handler runs one pass of window_ and a Refresh. Page
 * changes pass a guard tracked by two flags, programmaticPage_ and guardPassed_. The factory at
 * the end gives each window the same UnitState.
 */
#include "panel/ui/Mekushka.h"

#include "link/PortSetup.h"
#include "link/Rs.h"
#include "panel/ui/SetupSheet.h"
#include "platform/qt/colour.h"
#include "platform/qt/messages.h"
#include "platform/qt/text.h"
#include "platform/qt/window_util.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTime>
#include <QTimer>

#include <filesystem>

namespace panel {

namespace {

constexpr int kMainHeight = 749; // client height of the window height 776
// BuildForm sets the same 749 and 645 from its own constants, so both pairs have to change
// together.
constexpr int kMainPageHeight = 645;

void SetTextColour(QWidget* w, platform::TColor colour) {
    QPalette pal = w->palette();
    const QColor c = platform::qtColour(colour);
    // Refresh comes here after every handler, so an unchanged colour leaves early and the label is
    // spared a new palette and repaint.
    if (pal.color(QPalette::WindowText) == c)
        return;
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}

// Only a change: the page control lays itself out again at every call.
void SetTabVisible(QTabWidget* tabs, int index, bool visible) {
    if (tabs->isTabVisible(index) != visible)
        tabs->setTabVisible(index, visible);
}

// The exchange indicator's picture; without the pictures an arrow that turns at each answer.
void ShowFish(QLabel* fish, const std::string& picture) {
    // A picture that is absent or unreadable gives a null pixmap, and the arrow is used instead.
    const QPixmap pixmap(platform::qtText(picture));
    if (!pixmap.isNull()) {
        fish->setPixmap(pixmap);
        return;
    }
    const bool left = picture.find("Left") != std::string::npos;
    fish->setText(left ? QStringLiteral("◄") : QStringLiteral("►"));
}

// Refills the list only when the number of entries differs, so a caller that changes the texts
// must also change their count to have them shown.
void SetItems(QComboBox* box, const std::vector<std::string>& items,
              std::optional<std::size_t> index) {
    if (box->count() != static_cast<int>(items.size())) {
        box->clear();
        for (const std::string& item : items)
            box->addItem(platform::qtText(item));
    }
    // Set after the fill, because adding the first entry to an empty box selects it. No index
    // becomes -1, which shows no entry.
    box->setCurrentIndex(index ? static_cast<int>(*index) : -1);
}

} // namespace

// The initialisers depend on the order of the members in the class: linePort_ reads links_, and
// window_ takes references to linePort_, *unit_ and this form. The parameter `unit` is empty after
// the move, so only unit_ may be used.
TSaveForm::TSaveForm(const stationlink::DeviceLinks& links, std::shared_ptr<UnitState> unit,
                     QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      links_(links), unit_(std::move(unit)), linePort_(links_.port),
      window_(PanelLink{links_.link, links_.queue, links_.param}, linePort_, *unit_, *this,
              ReadFullAccessCode(stationlink::IniPathFor(links_.programPath))) {
    BuildForm();
    ApplicationEvents1 = new QTimer(this);
    ApplicationEvents1->setSingleShot(true);
    // Zero lets the timer fire as soon as the event loop has dealt with what is waiting, so the
    // pass runs outside the call that asked for it.
    ApplicationEvents1->setInterval(0);
    connect(ApplicationEvents1, &QTimer::timeout, this, &TSaveForm::ApplicationEvents1Idle);
    TimerDate = new QTimer(this);
    TimerDate->setInterval(1000);
    connect(TimerDate, &QTimer::timeout, this, &TSaveForm::TimerDateTimer);
    TimerDate->start();
    EditDate->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    // Fills the clock at once; the timer's first tick comes only after a second.
    TimerDateTimer();
    // Connected after BuildForm, because adding the first tab already emits currentChanged and
    // would run the handler on a half-built window.
    connect(MekControl, &QTabWidget::currentChanged, this, &TSaveForm::MekControlChange);
    ConnectOperator();
    ConnectGraphs();
    // Stays last: its Refresh writes to the controls, charts and buttons made above.
    FormCreate();
}

// The body runs while window_ and its core still exist. The child widgets go later, in QWidget's
// destructor, so they must not touch the core's data while being destroyed.
TSaveForm::~TSaveForm() {
    FormDestroy();
}

// ---------------------------------------------------------------- handlers

void TSaveForm::FormCreate() {
    // A failure to open the tables is only kept here; showEvent reports it once the window is
    // visible.
    tablesError_ = core_.FormCreate(
        OpenMekTables(std::filesystem::current_path(), links_.programPath.parent_path()));
    Refresh();
}

void TSaveForm::FormDestroy() {
    core_.FormDestroy();
}

void TSaveForm::FormClose() {
    window_.Closed();
}

void TSaveForm::TimerDateTimer() {
    // H has no leading zero while mm and ss do, so five past nine reads 9:05:00.
    EditTime->setText(QTime::currentTime().toString(QStringLiteral("H:mm:ss")));
}

// The timer is single shot, so the next pass comes only after another WantIdle.
void TSaveForm::ApplicationEvents1Idle() {
    window_.Idle();
    Refresh();
}

// Qt emits this after the tab has changed. For a click, the bar's canChange has asked the core and
// set guardPassed_, so the change goes straight on to core_.MekControlChange.
void TSaveForm::MekControlChange(int index) {
    // Every change asked the guard before it happened: the tab bar for the operator's clicks,
    // wheel and keys, PanelCore::SelectPage for the panel's own. A change that came another way
    // asks it now, and a refusal puts the old page back.
    const bool asked = programmaticPage_ || guardPassed_;
    // Cleared at once, so that one consent covers one change and not the next.
    guardPassed_ = false;
    if (!asked && index != core_.ShownPage() && !core_.MekControlChanging(index)) {
        // This comes back into the handler with programmaticPage_ set: the inner call tells the
        // core about the old page and refreshes, and the outer one then has nothing left to do.
        ShowPage(core_.ShownPage());
        return;
    }
    core_.MekControlChange(index);
    Refresh();
}

void TSaveForm::SetMainHeight() {
    setFixedHeight(kMainHeight);
    MekControl->setFixedHeight(kMainPageHeight);
}

void TSaveForm::SetControlsEnabled(const QList<QWidget*>& list, bool enabled) {
    for (QWidget* w : list)
        w->setEnabled(enabled);
}

// ---------------------------------------------------------------- PanelHost

void TSaveForm::ShowPage(int index) {
    // setCurrentIndex emits currentChanged before it returns, so the flag covers the whole
    // handler. If the page is already shown, no signal comes and the flag simply drops again.
    programmaticPage_ = true;
    MekControl->setCurrentIndex(index);
    programmaticPage_ = false;
}

void TSaveForm::WantIdle() {
    // Starting a running timer restarts it: three requests before the event loop comes round give
    // one pass.
    ApplicationEvents1->start();
}

void TSaveForm::EditorChanged() {
    SetupSheet->Sync();
}

// ---------------------------------------------------------------- display

void TSaveForm::Refresh() {
    RefreshStatus();
    RefreshPages();
    RefreshGrids();
    RefreshOperator();
    RefreshModePages();
    RefreshGraphs();
}

void TSaveForm::RefreshStatus() {
    const PanelDisplay& d = core_.display;
    // fishShown_ keeps the picture file from being loaded again at each refresh.
    if (d.Fish != fishShown_) {
        fishShown_ = d.Fish;
        ShowFish(Fish, d.Fish);
    }
    platform::setLabelText(OutPanel, d.OutPanel);
    platform::setLabelText(InPanel, d.InPanel);
    SetTextColour(InPanel, d.InPanelColour);
    platform::setLabelText(ErrPanel, d.ErrPanel);
    ErrPanel->setToolTip(platform::qtText(d.ErrHint));
    ErrPanel->setVisible(d.ErrVisible);
    platform::setLabelText(RejLabel, d.RejLabel);
    platform::setLabelText(ReversLabel, d.ReversLabel);
    SetTextColour(ReversLabel, d.ReversColour);
    // The rotation animation cannot be played here: a sign shows the motor's state instead.
    const bool right = d.AnimateFile.find("Clock_r") != std::string::npos;
    // A running motor shows ⟳ when the file name contains Clock_r and ⟲ otherwise; a stopped one
    // shows the square whatever the name is.
    AnimateVD->setText(d.AnimateRunning
                           ? (right ? QStringLiteral("ВД  ⟳") : QStringLiteral("ВД  ⟲"))
                           : QStringLiteral("ВД  ■"));
    AnimateVD->setToolTip(platform::qtText(d.AnimateFile));
    StartBtn->setEnabled(d.StartBtn);
    ReversBtn->setEnabled(d.ReversBtn);
    StopBtn->setEnabled(d.StopBtn);
    PasswordPanel->setVisible(d.PasswordPanel);
    platform::setLabelText(DopN, d.DopN);
}

void TSaveForm::RefreshPages() {
    const PanelDisplay& d = core_.display;
    // TabVisible is indexed by tab position, so it relies on the order of the addTab calls in
    // BuildForm.
    for (int i = 0; i < kPageCount; ++i)
        SetTabVisible(MekControl, i, d.TabVisible[i]);
    // The inner page first: hiding the shown tab must not make Qt pick another one.
    syncingDop_ = true;
    // Both this call and the hiding below can emit currentChanged; syncingDop_ makes
    // DopControlChange ignore them.
    DopControl->setCurrentIndex(d.DopPage);
    SetTabVisible(DopControl, kRizSheet, d.RizTab);
    syncingDop_ = false;
    TestBtn->setEnabled(d.TestBtn);
    TestBtn->setText(platform::qtText(d.TestCaption));
    TestBtn->setToolTip(platform::qtText(d.TestHint));
    BtnSbros->setEnabled(d.BtnSbros);
    // These two are labels used as lamps: enabled is lit, disabled is grey.
    LCycle->setEnabled(d.LCycle);
    LTMS->setEnabled(d.LTMS);
    platform::setLabelText(Riz, d.Riz);
    platform::setLabelText(RizNote, d.RizNote);
    BtnStartRiz->setText(platform::qtText(d.BtnStartRizCaption));
    // setChecked emits toggled but not clicked, so the click handler does not run from here.
    BtnStartRiz->setChecked(d.BtnStartRizDown);
    SetItems(vdBox, d.vdBox, d.vdIndex);
    SetItems(suBox, d.suBox, d.suIndex);
}

void TSaveForm::RefreshGrids() {
    for (ColorGridView* grid : {Ustavky, Par0, Par2, Par3, Par5, Par6})
        grid->Sync();
}

// ---------------------------------------------------------------- Qt events

void TSaveForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show event comes again after each HideForm and ShowForm; the centring and the table error
    // belong to the first one only.
    if (shown_)
        return;
    shown_ = true;
    platform::centreOnScreen(this);
    // Said once the window stands, so that the link goes on being served meanwhile.
    if (tablesError_)
        QTimer::singleShot(0, this, [text = *tablesError_] { platform::showErrorBox(text); });
}

void TSaveForm::closeEvent(QCloseEvent* event) {
    // Runs before ModalResult is read below, so that closedWith carries the result as it stands
    // after the closing.
    FormClose();
    event->accept();
    emit closedWith(window_.ModalResult());
}

// ---------------------------------------------------------------- factory

stationlink::PanelFactory MekPanelFactory() {
    // The outer pointer is a slot shared by all copies of the lambda; the inner one stays null
    // until the first panel brings its start folder. Later panels reuse that state, and their own
    // startFolder is not read here.
    auto unit = std::make_shared<std::shared_ptr<UnitState>>();
    return
        [unit](const stationlink::DeviceLinks& links) -> std::unique_ptr<stationlink::DeviceForm> {
            // The unit's state begins with the first panel and lasts for the program run.
            if (!*unit)
                *unit = std::make_shared<UnitState>(links.startFolder);
            return std::make_unique<TSaveForm>(links, *unit);
        };
}

} // namespace panel
