/*
 * Builds the parameter window of a session and runs its life from first show to close. The
 * constructor makes the actions, then the controls that use them. InitScv gives the session a
 * filter and a title; showing the window then queues a first load for the next idle moment. The
 * session's Busy flag is the shared lock: a load, a reload, a new InitScv and closing turn back
 * while it is set. Closing passes through done and FormClose, which rebuild the description, save
 * the columns and release the grids and the event table before the dialog ends.
 */
#include "main/views/ui/WSkvag.h"

#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/Session.h"
#include "main/views/ui/DiagramViews.h"
#include "main/views/ui/FmMessage.h"
#include "main/views/ui/TimelineView.h"
#include "main/views/ui/WSelData.h"
#include "platform/qt/launch.h"
#include "platform/qt/messages.h"
#include "platform/qt/pump.h"
#include "platform/qt/text.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <stdexcept>

namespace info {

namespace {

// The owner frees the action. Captions and hints are read as UTF-8 because they hold Cyrillic
// text, while object names are plain Latin.
QAction* makeAction(QObject* owner, const char* name, const char* caption, const char* hint) {
    auto* a = new QAction(QString::fromUtf8(caption), owner);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromUtf8(hint));
    return a;
}

// A tool button that triggers `action` but keeps its own enabled state, as the form's buttons
// do: the load enables and disables buttons, never their actions.
QToolButton* actionButton(QAction* action, const char* name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    // Text and hint are copied once, so a later change of the action does not reach the button.
    // The icon is not copied; callers that want one set it themselves.
    b->setText(action->text());
    b->setToolTip(action->toolTip());
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QObject::connect(b, &QToolButton::clicked, action, &QAction::trigger);
    return b;
}

QLineEdit* periodEdit(const char* name, const char* mask, int width, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setInputMask(QString::fromLatin1(mask));
    e->setFixedWidth(width);
    e->setAlignment(Qt::AlignCenter);
    return e;
}

// Moves the buttons, which were created under another parent, into the bar. From then on the bar
// owns them and lays them out in the order of the list.
QToolBar* pageToolBar(QWidget* page, std::initializer_list<QToolButton*> buttons) {
    auto* bar = new QToolBar(page);
    for (QToolButton* b : buttons) {
        b->setParent(bar);
        bar->addWidget(b);
    }
    return bar;
}

QTableView* grid(const char* name, QWidget* parent) {
    auto* g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->hide();
    return g;
}

// Date edits: day and month digits optional, the year's required; time edits: every digit
// optional, blanks shown as 0. (Qt's mask digits 9 and 0 mean the opposite of the form's.)
constexpr const char* kDateMask = "00.00.99;_";
constexpr const char* kTimeMask = "00:00;0";

} // namespace

// The dialog is created with the Qt::Window type, which makes it an ordinary top-level window even
// when it has an owner. The exception handler captures this window, so both share one lifetime.
TWSkvag::TWSkvag(info::Session& session, QWidget* owner)
    : QDialog(owner, Qt::Window), info_(session),
      ApplicationEvents1([this](const std::exception& e) { ApplicationEvents1Exception(e); }) {
    setObjectName(QStringLiteral("WSkvag"));
    setWindowTitle(QStringLiteral("Параметры"));
    // The launcher that aShowHelpExecute passes on to open the help file.
    StartProgram = platform::startDetached;
    // Comes before the panels and pages, because their buttons copy text, hints and icons from
    // these actions.
    BuildActions();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildTopPanel();
    BuildPages();
    BuildProtocolGrids();
    ConnectExports();
    ConnectReports();
    layout->addWidget(PanelMainTop);
    layout->addWidget(PageControl, 1);
    resize(1000, 720);
    sgDataTable->hide();
    // Runs last, since it works on controls that the building steps above have created.
    FormCreate();
}

TWSkvag::~TWSkvag() {
    DetachProtocolGrids(); // the grids outlive the rows they show
}

void TWSkvag::BuildActions() {
    aReloadDbData = makeAction(this, "aReloadDbData", "Обновить", "Обновить");
    aCloseForm = makeAction(this, "aCloseForm", "Закрыть", "Вернуться к выбору информации");
    aShowHelp = makeAction(this, "aShowHelp", "aShowHelp", "Руководство пользователя");
    aNextPeriod = makeAction(this, "aNextPeriod", "Следующий", "Следующий период");
    aPreviousPeriod = makeAction(this, "aPreviousPeriod", "Предыдущий", "Предыдущий период");
    aSetupReportFullProtocol =
        makeAction(this, "aSetupReportFullProtocol", "Настройка отчета", "Настройка отчёта");
    aShowFullProtocol = makeAction(this, "aShowFullProtocol", "Полный", "Показать полный отчёт");
    aShowFullProtBrief =
        makeAction(this, "aShowFullProtBrief", "Сокращённый", "Показать упрощенный очёт");
    aShowParamProtocol = makeAction(this, "aShowParamProtocol", "Полный", "Показать полный отчёт");
    aShowParamProtBrief =
        makeAction(this, "aShowParamProtBrief", "Сокращенный", "Показать сокращенный отчёт");
    aExportToCsv = makeAction(this, "aExportToCsv", "Excel", "Экспорт в CSV (Excel)");
    aExoprtFullProtocol =
        makeAction(this, "aExoprtFullProtocol", "Excell", "Экспорт в CSV (Excel)");
    aExportEventProtocolToCsv =
        makeAction(this, "aExportEventProtocolToCsv", "Excel", "Экспорт в CSV (Excel)");
    aShowEventProtocol = makeAction(this, "aShowEventProtocol", "Событий", "Протокол событий");

    aReloadDbData->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    aCloseForm->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    aShowHelp->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    // These five actions lead to methods of the window. The lambdas use the window as context
    // object, so the connections end with it.
    connect(aReloadDbData, &QAction::triggered, this, [this] { aReloadDbDataExecute(); });
    connect(aCloseForm, &QAction::triggered, this, [this] { aCloseFormExecute(); });
    connect(aShowHelp, &QAction::triggered, this, [this] { aShowHelpExecute(); });
    connect(aNextPeriod, &QAction::triggered, this, [this] { NextPeriod(); });
    connect(aPreviousPeriod, &QAction::triggered, this, [this] { PreviousPeriod(); });
}

void TWSkvag::BuildTopPanel() {
    PanelMainTop = new QWidget(this);
    PanelMainTop->setObjectName(QStringLiteral("PanelMainTop"));
    auto* row = new QHBoxLayout(PanelMainTop);
    row->setContentsMargins(6, 3, 6, 3);
    FromData = periodEdit("FromData", kDateMask, 76, PanelMainTop);
    FromTime = periodEdit("FromTime", kTimeMask, 52, PanelMainTop);
    ToData = periodEdit("ToData", kDateMask, 76, PanelMainTop);
    ToTime = periodEdit("ToTime", kTimeMask, 52, PanelMainTop);
    FromCalend = new QToolButton(PanelMainTop);
    ToCalend = new QToolButton(PanelMainTop);
    for (QToolButton* b : {FromCalend, ToCalend}) {
        b->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        b->setToolTip(QStringLiteral("Смена даты"));
    }
    FromCalend->setObjectName(QStringLiteral("FromCalend"));
    ToCalend->setObjectName(QStringLiteral("ToCalend"));
    row->addWidget(new QLabel(QStringLiteral("Период с"), PanelMainTop));
    // The casts give the list a single element type; a braced list of different widget pointers
    // would not compile.
    for (QWidget* w : {static_cast<QWidget*>(FromData), static_cast<QWidget*>(FromTime),
                       static_cast<QWidget*>(FromCalend)})
        row->addWidget(w);
    row->addWidget(new QLabel(QStringLiteral("по"), PanelMainTop));
    for (QWidget* w : {static_cast<QWidget*>(ToData), static_cast<QWidget*>(ToTime),
                       static_cast<QWidget*>(ToCalend)})
        row->addWidget(w);

    ToolBarProtocol = new QToolBar(PanelMainTop);
    MenuDiap = new QMenu(this);
    MenuDiap->setObjectName(QStringLiteral("MenuDiap"));
    BtDiap = new QToolButton(ToolBarProtocol);
    BtDiap->setObjectName(QStringLiteral("BtDiap"));
    BtDiap->setText(QStringLiteral("Периоды"));
    BtDiap->setToolTip(QStringLiteral("Выбор периода из уже введенных"));
    BtDiap->setMenu(MenuDiap);
    // A click opens the list of periods at once; the button has no command of its own.
    BtDiap->setPopupMode(QToolButton::InstantPopup);
    BtReDraw = actionButton(aReloadDbData, "BtReDraw", ToolBarProtocol);
    BtReDraw->setIcon(aReloadDbData->icon());
    tptClose = actionButton(aCloseForm, "tptClose", ToolBarProtocol);
    tptClose->setIcon(aCloseForm->icon());
    ToolBarProtocol->addWidget(BtDiap);
    ToolBarProtocol->addWidget(BtReDraw);
    ToolBarProtocol->addWidget(tptClose);
    row->addSpacing(12);
    row->addWidget(ToolBarProtocol);
    row->addStretch(1);
    ToolBarHelp = new QToolBar(PanelMainTop);
    ToolBarHelp->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBarHelp->addAction(aShowHelp);
    row->addWidget(ToolBarHelp);

    connect(FromCalend, &QToolButton::clicked, this, [this] { FromCalendClick(); });
    connect(ToCalend, &QToolButton::clicked, this, [this] { ToCalendClick(); });
    // textChanged also fires when the program sets the text, so TimeChange runs for filled-in
    // values as well as typed ones.
    for (QLineEdit* e : {FromData, FromTime, ToData, ToTime})
        connect(e, &QLineEdit::textChanged, this, [this] { TimeChange(); });
}

void TWSkvag::BuildPages() {
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    TabSheetFullProtocol = new QWidget(PageControl);
    DBGridFullProtocol = grid("DBGridFullProtocol", TabSheetFullProtocol);
    tbtFullProtExport = actionButton(aExoprtFullProtocol, "tbtFullProtExport", this);
    tbtFullProtReport = actionButton(aShowFullProtocol, "tbtFullProtReport", this);
    tbtFullReportBrief = actionButton(aShowFullProtBrief, "tbtFullReportBrief", this);
    auto* full = new QVBoxLayout(TabSheetFullProtocol);
    QToolBar* fullBar = pageToolBar(TabSheetFullProtocol,
                                    {tbtFullProtExport, tbtFullProtReport, tbtFullReportBrief});
    // A tool bar governs its widgets through their actions, so the action is hidden rather than
    // the button. last() picks the right one because the brief report stands at the end of the
    // list above.
    fullBar->actions().last()->setVisible(false); // tbtFullReportBrief is never shown
    full->addWidget(fullBar);
    full->addWidget(DBGridFullProtocol, 1);

    TabSheetEvent = new QWidget(PageControl);
    DBGridEv = grid("DBGridEv", TabSheetEvent);
    tbtEventProtExport = actionButton(aExportEventProtocolToCsv, "tbtEventProtExport", this);
    auto* ev = new QVBoxLayout(TabSheetEvent);
    ev->addWidget(pageToolBar(TabSheetEvent, {tbtEventProtExport}));
    ev->addWidget(DBGridEv, 1);

    TabSheetParam = new QWidget(PageControl);
    sgDataTable = grid("sgDataTable", TabSheetParam);
    tbtParProtExport = actionButton(aExportToCsv, "tbtParProtExport", this);
    tbtParProtReport = actionButton(aShowParamProtocol, "tbtParProtReport", this);
    // Replaces the caption copied from the action, which would read "Полный" here; the action
    // keeps its own text.
    tbtParProtReport->setText(QStringLiteral("Отчёт"));
    tbtParReportBreif = actionButton(aShowParamProtBrief, "tbtParReportBreif", this);
    auto* par = new QVBoxLayout(TabSheetParam);
    par->addWidget(
        pageToolBar(TabSheetParam, {tbtParProtExport, tbtParProtReport, tbtParReportBreif}));
    par->addWidget(sgDataTable, 1);

    TabSheetGraphics = BuildChartPage();
    // One object under two pointers: the plain page for the tab control and the typed one for
    // access to its charts. The chart pointers below refer to children of that page and are not
    // owned separately.
    TabSheetDiagram = Diagrams = new DiagramPage(PageControl);
    ChartOffOn = Diagrams->ChartOffOn;
    ChartOffOn->setObjectName(QStringLiteral("ChartOffOn"));
    ChartCm = Diagrams->ChartCm;
    ChartCm->setObjectName(QStringLiteral("ChartCm"));
    ChartErr = Diagrams->ChartErr;
    ChartErr->setObjectName(QStringLiteral("ChartErr"));
    TabSheet4 = BuildHiddenPage();

    PageControl->addTab(TabSheetFullProtocol, QStringLiteral("Полный протокол"));
    PageControl->addTab(TabSheetEvent, QStringLiteral("Протокол событий"));
    PageControl->addTab(TabSheetParam, QStringLiteral("Протокол параметров"));
    PageControl->addTab(TabSheetGraphics, QStringLiteral("Графики"));
    PageControl->addTab(TabSheetDiagram, QStringLiteral("Диаграммы"));
    PageControl->addTab(TabSheet4, QStringLiteral("Неиспользуемая страница"));
    // The names match the tabs by position, so index 3 names TabSheetGraphics. A tab added or
    // moved above needs the same change here, or the loop gives wrong names or runs past the
    // array.
    const char* names[] = {"TabSheetFullProtocol", "TabSheetEvent",   "TabSheetParam",
                           "TabSheetGraphics",     "TabSheetDiagram", "TabSheet4"};
    for (int i = 0; i < PageControl->count(); ++i)
        PageControl->widget(i)->setObjectName(QString::fromLatin1(names[i]));
}

// Makes the controls of the page whose tab FormShow hides. They are real widgets, so their
// pointers stay valid and the check boxes hold the initial states set here.
QWidget* TWSkvag::BuildHiddenPage() {
    auto* page = new QWidget(PageControl);
    ToolBarPeriods = new QToolBar(page);
    BtBack = actionButton(aPreviousPeriod, "BtBack", ToolBarPeriods);
    BtGo = actionButton(aNextPeriod, "BtGo", ToolBarPeriods);
    ToolBarPeriods->addWidget(BtBack);
    ToolBarPeriods->addWidget(BtGo);
    ToolBarPeriods->setVisible(false);
    Period = new QCheckBox(QStringLiteral("Только заданный период"), page);
    Period->setObjectName(QStringLiteral("Period"));
    Period->setChecked(true);
    btReportFullProtocol = new QPushButton(aSetupReportFullProtocol->text(), page);
    btReportFullProtocol->setObjectName(QStringLiteral("btReportFullProtocol"));
    btReportFullProtocol->setToolTip(aSetupReportFullProtocol->toolTip());
    // The button triggers the action but copied its text and hint just once, as the tool buttons
    // do.
    connect(btReportFullProtocol, &QPushButton::clicked, aSetupReportFullProtocol,
            &QAction::trigger);
    cbBriefProtocol = new QCheckBox(QStringLiteral("Упрощенный вид отчёта"), page);
    cbBriefProtocol->setObjectName(QStringLiteral("cbBriefProtocol"));
    cbBriefProtocol->setChecked(true);
    GroupPeriod = new QGroupBox(QStringLiteral("Период"), page);
    auto* box = new QVBoxLayout(GroupPeriod);
    box->addWidget(ToolBarPeriods);
    box->addWidget(Period);
    auto* l = new QVBoxLayout(page);
    l->addWidget(GroupPeriod);
    l->addWidget(btReportFullProtocol);
    l->addWidget(cbBriefProtocol);
    l->addStretch(1);
    return page;
}

// ---- lifecycle

void TWSkvag::FormCreate() {
    // ParFilter, the cursor fields, the stale event table and the channel numbers are the
    // session's starting state.
    for (int i = 0; i < ShowLine->count(); ++i)
        ShowLine->item(i)->setCheckState(Qt::Checked);
    BuildLegend();
    HorizBar->setEnabled(false);
    BindChannelSeries();
    session_.GridMoving = false;
}

// Prepares the window for a selection and returns false if the session is busy or refuses it. In
// both cases the caption, the period fields and the buttons keep their earlier state.
bool TWSkvag::InitScv(const platform::sql::Filter& filter, const std::string& title) {
    if (session_.Busy)
        return false;
    // Dm throws when no database is open, and that exception goes on to the caller instead of
    // becoming a false result.
    if (!session_.InitScv(Dm(), filter, title))
        return false;
    setWindowTitle(platform::qtText(session_.Caption));
    PushEdits();
    BtReDraw->setEnabled(true);
    // These buttons are switched off for the new selection, as there is nothing loaded for them to
    // work on yet.
    for (QToolButton* b : {BtDiap, tbtParProtReport, tbtParReportBreif, tbtFullProtReport})
        b->setEnabled(false);
    // The next two buttons copy the state of tbtFullProtReport. It was disabled just above, so
    // both become disabled here.
    tbtFullReportBrief->setEnabled(tbtFullProtReport->isEnabled());
    tbtFullProtExport->setEnabled(tbtFullProtReport->isEnabled());
    return true;
}

void TWSkvag::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs at each show, including a repeated one. The idle call queued after it does nothing
    // unless a load is pending.
    FormShow();
    // The first load runs at the first idle moment after the window shows.
    QTimer::singleShot(0, this, [this] { ApplicationEvents1Idle(); });
}

void TWSkvag::FormShow() {
    // Hiding a tab keeps its page and its index, so the other tabs do not shift. Both pages remain
    // usable from code.
    PageControl->setTabVisible(PageControl->indexOf(TabSheet4), false);
    PageControl->setTabVisible(PageControl->indexOf(TabSheetParam), false);
}

void TWSkvag::ApplicationEvents1Idle() {
    // If the session is busy, LoadPending stays set, so the load remains due for a later call.
    if (!session_.LoadPending || session_.Busy)
        return;
    // Cleared first, so a load that fails is reported once and not retried at every idle.
    session_.LoadPending = false;
    try {
        // The steps run in this order on the data just loaded. An exception in one of them skips
        // the rest, so no chart is redrawn after a failed load.
        LoadScv(false);
        SetMinMaxY();
        ReChart();
    } catch (...) {
        // This runs from a timer callback, and Qt does not support exceptions passing through its
        // event loop; so the error is reported here.
        platform::handleUncaught(std::current_exception());
    }
}

// Shows the text of the exception in a message box with a single Ok button.
void TWSkvag::ApplicationEvents1Exception(const std::exception& error) {
    platform::messageBox(error.what(), "Warning", platform::MsgButtons::Ok);
}

void TWSkvag::done(int result) {
    // Returning without the base call leaves the dialog open, whichever way the closing was asked
    // for.
    if (session_.Busy)
        return; // a load runs: it ends before the window may close
    // Holds the session busy until this method returns. A reload, an InitScv or a second done that
    // arrives during closing then stops at its own Busy test.
    BusyGuard busy(session_);
    // The clean-up comes before the base call, so the modal result is given out when the columns
    // are saved and the grids released.
    FormClose();
    QDialog::done(result);
}

void TWSkvag::FormClose() {
    // The message window may not exist, so it is tested here and again when it is closed. Refresh
    // comes after show, so that the text is on screen before the longer work starts.
    if (fmMessage) {
        fmMessage->SetText("Подготовка к закрытию окна");
        fmMessage->SetCaption("");
        fmMessage->show();
        fmMessage->Refresh();
    }
    // A local guard: its destructor closes the message on leaving FormClose, even when one of the
    // steps below throws.
    struct CloseMessage {
        ~CloseMessage() {
            if (fmMessage)
                fmMessage->close();
        }
    } closeMessage;
    RebuildDescription();
    ClearSeries();
    DetachTmsSeries();
    SaveParamColumns();
    // Columns are saved while the grid is still bound; once unbound, there would be no column
    // layout left to read.
    SaveFullProtocolColumns();
    UnbindFullProtocolGrid();
    // Comes after the chart series and the grid have been let go, so that they are not left
    // working on a closed table.
    CloseEventTable();
}

// ---- commands

void TWSkvag::aReloadDbDataExecute() {
    // A second reload asked for during a running load is dropped, not queued.
    if (session_.Busy)
        return;
    // The grid is released before the load replaces its data, and its columns are saved before
    // that, in the same order as in FormClose.
    SaveFullProtocolColumns();
    UnbindFullProtocolGrid();
    // The true argument marks a reload; the first load from ApplicationEvents1Idle passes false.
    LoadScv(true);
}

void TWSkvag::aCloseFormExecute() {
    // Goes through the usual closing path, so the Busy test and the clean-up in done apply to this
    // command too.
    close();
}

void TWSkvag::aShowHelpExecute() {
    platform::openHelpFile(info_.HelpFile(), StartProgram);
}

// ---- what the window works with (Info's data module and description)

TDM& TWSkvag::Dm() const {
    if (!info_.HasData())
        throw std::runtime_error("database is not open");
    return info_.Data();
}

// Unlike Dm, reports a missing description by null, so callers have to test the pointer before
// use.
TCfg* TWSkvag::Desc() const {
    return info_.HasDescription() ? &info_.Description() : nullptr;
}

// The callback receives the newly built description and puts the operator's choice into it.
// ApplyEventChoice changes nothing when the event window was not created.
void TWSkvag::RebuildDescription() {
    // The operator's choice of events outlives the description; the old one stays if this fails.
    info_.RebuildDescription([](TCfg& rebuilt) { ApplyEventChoice(rebuilt); });
}

} // namespace info
