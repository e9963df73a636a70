/*
 * Builds the set-point editor page from the kEditorRows table and keeps its widgets in step with
 * the editor's state. One index ties a table row, its widgets in rows and its entry in
 * editor_.controls together. An operator's action is passed to the editor or the commands, and
 * Sync() then writes the resulting state back to the widgets. The handlers listen to signals that
 * Qt emits for user actions and not for programmatic changes, so Sync() does not set them off.
 */
#include "panel/ui/SetupSheet.h"

#include "panel/ui/FieldEvents.h"
#include "platform/qt/colour.h"
#include "platform/qt/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace panel {

namespace {

// Widths of the page's three columns.
constexpr int kColumnWidths[] = {362, 310, 322};
constexpr int kEditWidth = 64;
constexpr int kTimeWidth = 72;
constexpr int kDateWidth = 88;
constexpr int kListWidth = 150;
constexpr int kUnitWidth = 44;
constexpr int kCheckWidth = 40;
// Masks of DateF and TimeF ("0": a digit that may stay blank): the year in two digits or four,
// as typed.
constexpr char kDateMask[] = "00.00.9900";
// A time such as 7:30 is complete with the first place left blank.
constexpr char kTimeMask[] = "09:99";

void Compact(QLayout* layout) {
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(3);
}

// A field taken for editing has its text selected, so that typing replaces it, as in Qt's
// item editors. After the mouse press that gave the focus has placed the cursor.
void SelectWhenOpened(QLineEdit* edit) {
    // The call is queued on the field itself, so Qt drops it if the field is destroyed first.
    QMetaObject::invokeMethod(edit, &QLineEdit::selectAll, Qt::QueuedConnection);
}

void SetFontColour(QWidget* w, platform::TColor colour) {
    QPalette pal = w->palette();
    const QColor c = platform::qtColour(colour);
    // Sync() comes here for each edit, so an unchanged colour returns early and spares a palette
    // change. Setting the role without naming a colour group covers the disabled state too.
    if (pal.color(QPalette::Text) == c)
        return;
    pal.setColor(QPalette::Text, c);
    w->setPalette(pal);
}

} // namespace

// AddRow() gives a row either an edit or a list, never both. Before AddRow() has run the result is
// null.
QWidget* SetupSheetPage::Row::Value() const {
    return edit ? static_cast<QWidget*>(edit) : static_cast<QWidget*>(list);
}

SetupSheetPage::SetupSheetPage(PanelCore& core, SetupEditor& editor, PanelCommands& commands,
                               QWidget* parent)
    : QWidget(parent), core_(core), editor_(editor), commands_(commands) {
    auto* columns = new QHBoxLayout(this);
    Compact(columns);
    // Every group named in kEditorRows has to be built in this constructor, from this table or as
    // a page of DopSetupPage: a row left out keeps null widgets, and SyncRow() uses them without a
    // test.
    const std::string_view groups[3][3] = {{"", "Перегруз", "Недогруз"},
                                           {"Циклограмма", "ТМС", "Смена пароля"},
                                           {"Настройки", "Дисбалансы", {}}};
    std::array<QVBoxLayout*, 3> column{};
    for (int c = 0; c < 3; ++c) {
        column[c] = new QVBoxLayout;
        column[c]->setSpacing(4);
        // The {} entry has a null data pointer, which a string literal never has, even one of
        // length zero. Testing data() and not empty() therefore skips the unused place in the
        // third column but still builds the untitled panel in the first.
        for (std::string_view group : groups[c])
            if (group.data())
                column[c]->addWidget(BuildGroup(group, this, kColumnWidths[c]));
        columns->addLayout(column[c]);
    }
    DopSetupPage = new QTabWidget(this);
    DopSetupPage->setFixedWidth(kColumnWidths[0]);
    // No parent and width 0: addTab() takes the page over, and the tab widget's own fixed width
    // governs it.
    DopSetupPage->addTab(BuildGroup("Параметры месторождения", nullptr, 0),
                         QStringLiteral("Параметры месторождения"));
    DopSetupPage->addTab(BuildResetCommands(), QStringLiteral("Команды сброса"));
    column[0]->addWidget(DopSetupPage);
    // A click on the tab is recorded, while the setCurrentIndex() in Sync() does not emit this
    // signal and so does not write back to the editor.
    connect(DopSetupPage->tabBar(), &QTabBar::tabBarClicked, this,
            [this](int page) { editor_.DopSetupPage = page; });
    BitBtn1 = new QPushButton(QStringLiteral("&Заменить пакет уставок"), this);
    BitBtn1->setToolTip(QStringLiteral("Заменить уставки, отмеченные \"галочной\""));
    connect(BitBtn1, &QPushButton::clicked, this, &SetupSheetPage::BitBtn1Click);
    column[1]->addWidget(BitBtn1);
    for (QVBoxLayout* c : column)
        c->addStretch();
    columns->addStretch();
    // These are shortcuts into rows, so they can be taken only after the groups have been built.
    DateF = rows[kRowDate].edit;
    TimeF = rows[kRowTime].edit;
    OperPar = rows[kRowOperPar].edit;
    SuperPar = rows[kRowSuperPar].edit;
    // Comes last because it touches the rows, the reset buttons and DopSetupPage, which must exist
    // by now.
    Sync();
}

// The rows of one group, in table order; the top panel has no title, a page of DopSetupPage
// (no parent yet) no frame.
QWidget* SetupSheetPage::BuildGroup(std::string_view group, QWidget* parent, int width) {
    QWidget* box = nullptr;
    if (group.empty()) {
        auto* frame = new QFrame(parent);
        frame->setFrameShape(QFrame::StyledPanel);
        box = frame;
    } else if (parent) {
        box = new QGroupBox(platform::qtText(group), parent);
    } else {
        box = new QWidget; // a page of DopSetupPage
    }
    if (width > 0)
        box->setFixedWidth(width);
    auto* grid = new QGridLayout(box);
    Compact(grid);
    grid->setColumnStretch(1, 1);
    // The whole table is scanned for each group, so a group's rows need not stand next to each
    // other. The table index, not the place within the group, is passed on, since rows and the
    // editor's controls use it.
    for (std::size_t i = 0; i < kEditorRowCount; ++i)
        if (kEditorRows[i].group == group)
            AddRow(grid, i, box);
    return box;
}

void SetupSheetPage::AddRow(QGridLayout* grid, std::size_t index, QWidget* parent) {
    const EditorRowLayout& layout = kEditorRows[index];
    // Read once, before anything is added, because the first addWidget() raises the count and
    // would push the next widget a row down. A new grid already counts one row, so the first set
    // point lands in row 1 and row 0 stays empty.
    const int r = grid->rowCount();
    Row& row = rows[index];
    row.check = new QCheckBox(QString::number(layout.number), parent);
    row.check->setMinimumWidth(kCheckWidth);
    // clicked and not toggled: the setChecked() in SyncRow() would emit toggled as well.
    connect(row.check, &QCheckBox::clicked, this,
            [this, index](bool on) { editor_.controls[index].checked = on; });
    auto* label = new QLabel(platform::qtText(layout.label), parent);
    label->setWordWrap(true);
    grid->addWidget(row.check, r, 0);
    if (layout.kind == EditorKind::List) {
        // Label and list share the row's width, so the value column stays as narrow as the
        // edits.
        row.list = BuildList(index, parent);
        auto* line = new QHBoxLayout;
        line->addWidget(label, 1);
        line->addWidget(row.list);
        // Spans columns 1 to 3, the places of label, value and unit in other rows; a list row has
        // no unit label and its edit stays null.
        grid->addLayout(line, r, 1, 1, 3);
        return;
    }
    grid->addWidget(label, r, 1);
    row.edit = BuildEdit(index, parent);
    grid->addWidget(row.edit, r, 2);
    auto* unit = new QLabel(platform::qtText(layout.unit), parent);
    unit->setFixedWidth(kUnitWidth);
    grid->addWidget(unit, r, 3);
}

// Makes either a spin field, whose keys and text the editor checks, or a masked date or time
// field. In both a double click goes to Click_Dbl() and Enter to CSpinEdit1KeyDown(). A kind other
// than Spin or Date is set up as a time, so list rows must not come here.
QLineEdit* SetupSheetPage::BuildEdit(std::size_t index, QWidget* parent) {
    const EditorKind kind = kEditorRows[index].kind;
    auto* edit = new QLineEdit(parent);
    auto* events = new FieldEvents(edit);
    events->doubleClick = [this, index] { Click_Dbl(index); };
    events->focus = [edit](bool in) {
        if (in)
            SelectWhenOpened(edit);
    };
    if (kind == EditorKind::Spin) {
        edit->setFixedWidth(kEditWidth);
        events->keyPress = [this, index](char32_t key) {
            // Enter is a command to the editor and not text: it is handed over, the page is synced
            // and false keeps it from the field. Other keys are left to TrueKeyPress().
            if (key == U'\r') {
                editor_.CSpinEdit1KeyDown(index, '\r');
                Sync();
                return false;
            }
            return editor_.TrueKeyPress(key);
        };
        // Typed or pasted: digits only, checked against the range at a double click or Enter.
        connect(edit, &QLineEdit::textEdited, this, [this, index](const QString& text) {
            // On false Sync() puts the editor's own text back into the field. setText() does not
            // emit textEdited, so this handler is not entered again.
            if (!editor_.SpinTextEdited(index, text.toStdString()))
                Sync();
        });
        return edit;
    }
    edit->setFixedWidth(kind == EditorKind::Date ? kDateWidth : kTimeWidth);
    edit->setInputMask(QString::fromLatin1(kind == EditorKind::Date ? kDateMask : kTimeMask));
    events->keyPress = [this, index](char32_t key) {
        // Keys other than Enter need no filter here, as the input mask already turns away
        // characters that do not fit.
        if (key != U'\r')
            return true;
        editor_.CSpinEdit1KeyDown(index, '\r');
        Sync();
        return false;
    };
    // Answers leave the field alone while the operator is in it.
    events->focus = [this, kind, edit](bool in) {
        (kind == EditorKind::Date ? core_.display.DateFFocused : core_.display.TimeFFocused) = in;
        // This handler replaces the focus handler set earlier in the function, so the selecting
        // has to be repeated.
        if (in)
            SelectWhenOpened(edit);
    };
    // Stored at each edit without a check, so the editor already holds the shown text when Enter
    // or a double click arrives.
    connect(edit, &QLineEdit::textEdited, this,
            [this, index](const QString& text) { editor_.Text(index) = text.toStdString(); });
    return edit;
}

// The operator's choice is sent at once; a value shown from an answer is not.
QComboBox* SetupSheetPage::BuildList(std::size_t index, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setFixedWidth(kListWidth);
    // Items are added in table order, so an item's position in the table is the index kept in the
    // control's item.
    for (std::string_view item : kEditorRows[index].items)
        list->addItem(platform::qtText(item));
    connect(list, &QComboBox::activated, this, [this, index](int item) {
        // Stored before Click_Dbl(), so that the core already has the new choice when it acts and
        // the Sync() that follows does not put the old one back.
        editor_.controls[index].item = item;
        Click_Dbl(index);
    });
    return list;
}

QToolButton* SetupSheetPage::SpeedButton(const QString& hint, void (PanelCommands::*click)(),
                                         QWidget* parent) {
    auto* button = new QToolButton(parent);
    // A click flips a checkable button by itself. The Sync() after the command then sets it from
    // the core's down flag, so the core has the last word on whether it stays pressed.
    button->setCheckable(true);
    button->setToolTip(hint);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(24);
    connect(button, &QToolButton::clicked, this, [this, click] {
        (commands_.*click)();
        Sync();
    });
    return button;
}

QWidget* SetupSheetPage::BuildResetCommands() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    Compact(layout);
    // The three buttons get a tool tip but no text here; their captions come from the editor's
    // state in Sync().
    ReSetup = SpeedButton(QStringLiteral("Восстановить заводские уставки"),
                          &PanelCommands::ReSetupClick, page);
    NullParVD = SpeedButton(QStringLiteral("Обнуление количества пусков и наработки ВД"),
                            &PanelCommands::NullParVDClick, page);
    NullParNork = SpeedButton(QStringLiteral("Обнуление наработки станции и расхода энергии"),
                              &PanelCommands::NullParNorkClick, page);
    for (QToolButton* b : {ReSetup, NullParVD, NullParNork})
        layout->addWidget(b);
    layout->addStretch();
    return page;
}

void SetupSheetPage::Click_Dbl(std::size_t control) {
    editor_.Click_Dbl(control);
    // Syncs the whole page and not just this row, so changes the editor made to other rows or
    // buttons show as well.
    Sync();
}

void SetupSheetPage::BitBtn1Click() {
    editor_.BitBtn1Click();
    Sync();
}

void SetupSheetPage::SyncRow(std::size_t index) {
    const EditorControl& c = editor_.controls[index];
    const Row& row = rows[index];
    if (row.check->isChecked() != c.checked)
        row.check->setChecked(c.checked);
    row.check->setEnabled(c.enabled);
    QWidget* value = row.Value();
    value->setEnabled(c.enabled);
    value->setToolTip(platform::qtText(c.hint));
    if (row.list) {
        // A control without a value gives -1, which leaves the list with nothing selected.
        row.list->setCurrentIndex(c.item.value_or(-1));
        return;
    }
    const QString text = platform::qtText(editor_.Text(index));
    // Rewriting equal text would move the cursor to the end while the operator is typing.
    if (row.edit->text() != text)
        row.edit->setText(text);
    SetFontColour(row.edit, c.font);
}

void SetupSheetPage::Sync() {
    for (std::size_t i = 0; i < kEditorRowCount; ++i)
        SyncRow(i);
    // The type needs the panel:: prefix because the member function SpeedButton() hides its name
    // inside this class.
    const std::pair<QToolButton*, const panel::SpeedButton*> buttons[] = {
        {ReSetup, &editor_.ReSetup},
        {NullParVD, &editor_.NullParVD},
        {NullParNork, &editor_.NullParNork}};
    for (const auto& [button, state] : buttons) {
        button->setEnabled(state->enabled);
        button->setChecked(state->down);
        if (button->text() != platform::qtText(state->caption))
            button->setText(platform::qtText(state->caption));
    }
    // Visibility is settled before the current page: hiding the current tab makes Qt move to
    // another one, and setCurrentIndex() below then asks for the editor's page again.
    if (DopSetupPage->isTabVisible(kMestoUstSheet) != core_.display.MestoUstTab)
        DopSetupPage->setTabVisible(kMestoUstSheet, core_.display.MestoUstTab);
    DopSetupPage->setCurrentIndex(editor_.DopSetupPage);
}

} // namespace panel
