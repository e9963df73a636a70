// The panel window's operator side: the command buttons and the popup menu, the password field
// with its key filter, the set-point editor page and the set-point grid's hint. Each handler
// forwards to the core and shows the result.
#include "panel/ui/FieldEvents.h"
#include "panel/ui/Mekushka.h"
#include "panel/ui/SetupSheet.h"
#include "platform/qt/colour.h"
#include "platform/qt/messages.h"
#include "platform/qt/text.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace panel {

namespace {

// The password field echoes "$" for every character.
class DollarEcho : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        // The answer is a character code returned as an int, so '$' comes back as 36. Other hints
        // go to the base style, which keeps the rest of the field's look.
        if (hint == SH_LineEdit_PasswordCharacter)
            return '$';
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

const QString kPasswordHint = QStringLiteral("Ввод пароля двойным щелчком мыши или ENTER");
const QString kNoLinkHint =
    QStringLiteral("Станция не отвечает: пароль не передан. Введите его, когда связь появится");

} // namespace

// Must run before ConnectOperator(), which reads the sheet's rows and buttons, and before the
// first RefreshOperator(), which calls its Sync(). The page gets no parent here: the pointer is
// kept for those two, and the caller receives the widget to place.
QWidget* TSaveForm::BuildSetupSheet() {
    SetupSheet = new SetupSheetPage(core_, editor_, commands_);
    return SetupSheet;
}

// Needs the window's widgets and the set-point sheet to exist already. Run it once: a second call
// would connect the signals again, and one click on StartBtn would then run StartBtnClick() twice.
void TSaveForm::ConnectOperator() {
    beep_ = [] { QApplication::beep(); };
    const std::pair<QPushButton*, void (TSaveForm::*)()> buttons[] = {
        {StartBtn, &TSaveForm::StartBtnClick},    {ReversBtn, &TSaveForm::ReversBtnClick},
        {StopBtn, &TSaveForm::StopBtnClick},      {TestBtn, &TSaveForm::TestBtnClick},
        {BtnSbros, &TSaveForm::BtnSbrosClick},    {BitBtn2, &TSaveForm::BitBtn2Click},
        {BtnUstavky, &TSaveForm::BtnUstavkyClick}};
    for (const auto& [button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, handler);

    ResetMemu = new QMenu(this);
    ResetVD = ResetMemu->addAction(QStringLiteral("Обнулить параметры ВД"));
    ResetNORK = ResetMemu->addAction(QStringLiteral("Обнулить параметры НОРК"));
    ResetSetup = ResetMemu->addAction(QStringLiteral("Восстановить заводские уставки"));
    connect(ResetVD, &QAction::triggered, this, &TSaveForm::ResetVDClick);
    connect(ResetNORK, &QAction::triggered, this, &TSaveForm::ResetNORKClick);
    connect(ResetSetup, &QAction::triggered, this, &TSaveForm::ResetSetupClick);
    QWidget* page0 = MekControl->widget(kTabSheet0);
    // Without this policy Qt does not emit customContextMenuRequested for the page.
    page0->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the point in the page's own coordinates, while popup() wants screen
    // coordinates. popup() returns at once; the choice arrives later through the actions'
    // triggered signals.
    connect(page0, &QWidget::customContextMenuRequested, this,
            [this, page0](const QPoint& at) { ResetMemu->popup(page0->mapToGlobal(at)); });

    auto* echo = new DollarEcho;
    // setStyle() does not take ownership, so the field is made the parent and the style is deleted
    // along with it.
    echo->setParent(PasswordEdit);
    PasswordEdit->setStyle(echo);
    auto* events = new FieldEvents(PasswordEdit);
    // The key is judged first and Refresh() runs whatever the verdict, so the window also shows
    // what the core did with a key that is not passed on.
    events->keyPress = [this](char32_t key) {
        const bool passes = access_.PasswordEditKeyPress(key);
        Refresh();
        return passes;
    };
    events->doubleClick = [this] { PasswordEditDblClick(); };
    // textEdited comes from the operator's edits and not from setText(), so RefreshOperator() can
    // write the core's text back into the field without entering this handler again.
    connect(PasswordEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!access_.PasswordEditChanged(text.toStdString()))
            RefreshOperator();
    });

    // The current cell moves by mouse and by keyboard, and both arrive here. When there is no
    // current cell the index is invalid and the row is -1.
    connect(Ustavky->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cell) { UstavkySelectCell(cell.column(), cell.row()); });

    const auto& rows = SetupSheet->rows;
    // Each row adds two widgets, its check box and whichever of edit or list Value() returns. With
    // ReSetup between the two loops that appends 4 + 1 + 4 = 9 entries.
    for (std::size_t r : {kRowVoltage, kRowPackage})
        LevelControls << rows[r].check << rows[r].Value();
    LevelControls << SetupSheet->ReSetup;
    for (std::size_t r : {kRowOperPar, kRowSuperPar})
        LevelControls << rows[r].check << rows[r].Value();
    ResetControls << SetupSheet->NullParVD << SetupSheet->NullParNork;
}

void TSaveForm::RefreshOperator() {
    const QString password = platform::qtText(access_.PasswordEdit);
    // Written only on a difference: setText() moves the cursor to the end and drops the selection,
    // which would disturb typing at each refresh.
    if (PasswordEdit->text() != password)
        PasswordEdit->setText(password);
    // A refused code: the field says why.
    const QString note = platform::qtText(access_.NoteShown());
    if (PasswordEdit->placeholderText() != note)
        PasswordEdit->setPlaceholderText(note);
    // An empty note means the ordinary hint; any other note switches the tool tip to the no-link
    // text.
    const QString& hint = note.isEmpty() ? kPasswordHint : kNoLinkHint;
    if (PasswordEdit->toolTip() != hint)
        PasswordEdit->setToolTip(hint);
    ResetVD->setEnabled(access_.ResetMemu.ResetVD);
    ResetNORK->setEnabled(access_.ResetMemu.ResetNORK);
    ResetSetup->setEnabled(access_.ResetMemu.ResetSetup);
    // A default QColor is invalid, and Qt then draws the tab's text in its normal palette colour,
    // so no earlier colour has to be remembered.
    const QColor tab =
        core_.display.SetupTabHighlighted ? platform::qtColour(platform::clBlue) : QColor();
    if (MekControl->tabBar()->tabTextColor(kSetupSheet) != tab)
        MekControl->tabBar()->setTabTextColor(kSetupSheet, tab);
    SetupSheet->Sync();
}

// ---------------------------------------------------------------- handlers

void TSaveForm::StartBtnClick() {
    // The command runs before Refresh(), so the window shows the state after the click; the other
    // way round it would show the state before it. The command handlers below keep the same order.
    commands_.StartBtnClick();
    Refresh();
}

void TSaveForm::ReversBtnClick() {
    commands_.ReversBtnClick();
    Refresh();
}

void TSaveForm::StopBtnClick() {
    commands_.StopBtnClick();
    Refresh();
}

void TSaveForm::TestBtnClick() {
    commands_.TestBtnClick();
    Refresh();
}

void TSaveForm::BtnSbrosClick() {
    commands_.BtnSbrosClick();
    Refresh();
}

void TSaveForm::BitBtn2Click() {
    commands_.BitBtn2Click();
    Refresh();
}

void TSaveForm::BtnUstavkyClick() {
    commands_.BtnUstavkyClick();
    Refresh();
}

void TSaveForm::ResetSetupClick() {
    commands_.ResetSetupClick();
    Refresh();
}

void TSaveForm::ResetVDClick() {
    commands_.ResetVDClick();
    Refresh();
}

void TSaveForm::ResetNORKClick() {
    commands_.ResetNORKClick();
    Refresh();
}

void TSaveForm::BitBtn3Click() {
    commands_.BitBtn3Click();
    Refresh();
}

void TSaveForm::PasswordEditDblClick() {
    access_.PasswordEditDblClick();
    Refresh();
}

void TSaveForm::UstavkySelectCell(int /*col*/, int row) {
    // The hint depends on the row alone, so the column is dropped. When the editor returns no
    // hint, the previous tool tip stays.
    if (const auto hint = editor_.UstavkySelectCell(row))
        Ustavky->setToolTip(platform::qtText(*hint));
}

void TSaveForm::FillSetupEditor() {
    // Unlike the click handlers this does not refresh; what the editor fills in appears at the
    // sheet's next Sync().
    editor_.FillSetupEditor();
}

bool TSaveForm::Confirm(std::string_view question) {
    return platform::askYesNo(question, "МЕК", platform::mrNo);
}

void TSaveForm::Tell(std::string_view text) {
    platform::messageBox(text, "МЕК", platform::MsgButtons::Ok, platform::MsgIcon::Warning);
}

void TSaveForm::Beep() {
    // beep_ is assigned in ConnectOperator(); while it is empty a beep is skipped instead of
    // calling an empty function.
    if (beep_)
        beep_();
}

} // namespace panel
