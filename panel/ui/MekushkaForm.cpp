// The layout of Mek's panel window: the status group above the page control, the pages in
// their fixed order, the grids with their widths.
#include "panel/ui/Mekushka.h"

#include "link/ui/DownloadControls.h"
#include "panel/ui/LiveChartView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace panel {

namespace {

constexpr int kClientWidth = 1024;
constexpr int kClientHeight = 749;
constexpr int kPageHeight = 645;
// The narrow width of DopControl. ApplyPage0Layout compares with its own constant of 486, so the
// two must stay equal.
constexpr int kDopWidth = 486;
constexpr int kFontPoints = 8;

// The state labels stand on a dark plate: their colours (yellow, pink) are bright.
QLabel* StateLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    // Without this a child label does not paint its Window colour, and the dark plate would be
    // missing.
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 128));
    // Only the starting colour: RefreshStatus gives ReversLabel the colour that the core asks for.
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(250);
    return label;
}

QLineEdit* ReadOnlyEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    // Read-only alone would still let the field take the focus by Tab or click.
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setAlignment(Qt::AlignCenter);
    edit->setFixedWidth(96);
    return edit;
}

void Compact(QLayout* layout) {
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(3);
}

// A display-only list: shows the selected entry, takes no clicks or keys.
QComboBox* DisplayList(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setFocusPolicy(Qt::NoFocus);
    // The box stays enabled, so its text is not greyed, while clicks and the wheel pass to the
    // widget beneath it.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    return box;
}

} // namespace

// Called once, from the constructor, before any signal is connected. It creates the controls that
// Refresh and the Connect methods use without a null check, so a new control has to exist by the
// time this returns.
void TSaveForm::BuildForm() {
    setWindowTitle(QStringLiteral("МЕК"));
    // Bold "MS Sans Serif" 8 as the form has it, or the nearest sans serif: the grids' column
    // widths are made for a font of that size.
    QFont bold = font();
    bold.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Sans Serif")});
    bold.setPointSize(kFontPoints);
    bold.setBold(true);
    // Set on the window itself, so that the pages take the font over when they are added to it.
    setFont(bold);
    // Has to come before BuildPage0: ApplyPage0Layout reads width() there and needs the 1024
    // already in force.
    setFixedSize(kClientWidth, kClientHeight);
    auto* layout = new QVBoxLayout(this);
    // Of the 749 pixels, 2 go to the top margin, 1 to the spacing and 645 to the page control,
    // which leaves 101 for the status group.
    layout->setContentsMargins(4, 2, 4, 0);
    layout->setSpacing(1);
    layout->addWidget(BuildStatusGroup());
    MekControl = new GuardedTabs(this);
    // The position of a tab is its page number in MekControlChange, ShowPage and TabVisible: page
    // 0 is 0, the set-point editor 1, the download page 2 and the last one 6. A page inserted in
    // between shifts all that follow.
    MekControl->addTab(BuildPage0(), QStringLiteral("Р&0. Основной"));
    MekControl->addTab(BuildSetupSheet(), QStringLiteral("&3. Редактор уставок"));
    MekControl->addTab(BuildSavePage(), QStringLiteral("&6. Накопленная инф"));
    MekControl->addTab(BuildRej2Page(), QStringLiteral("Р&2. Параметры ПЧ"));
    MekControl->addTab(BuildRej3Page(), QStringLiteral("Р&3. Пар ТМС"));
    MekControl->addTab(BuildRej4Page(), QStringLiteral("Р&4. Байты СУ"));
    MekControl->addTab(BuildRej56Page(), QStringLiteral("Р&5. Инф ВД,  Р6. Версии ПО"));
    MekControl->setFixedHeight(kPageHeight);
    layout->addWidget(MekControl);
}

// Lays the group out as one row of columns: motor state, dialogue, clock, motor buttons, and the
// password with the packet number. The texts, colours and enabled states come later from
// RefreshStatus.
QGroupBox* TSaveForm::BuildStatusGroup() {
    auto* group = new QGroupBox(QStringLiteral("Состояние"), this);
    auto* row = new QHBoxLayout(group);
    Compact(row);

    auto* state = new QVBoxLayout;
    RejLabel = StateLabel(group);
    ReversLabel = StateLabel(group);
    // No dark plate here: this label only carries the sign that stands in for the rotation
    // animation.
    AnimateVD = new QLabel(group);
    AnimateVD->setAlignment(Qt::AlignCenter);
    state->addWidget(RejLabel);
    state->addWidget(ReversLabel);
    state->addWidget(AnimateVD);
    row->addLayout(state);
    // The only column with a stretch factor, so the dialogue lines take the spare width.
    row->addWidget(BuildDialogGroup(), 1);

    auto* clock = new QVBoxLayout;
    EditDate = ReadOnlyEdit(group);
    EditTime = ReadOnlyEdit(group);
    clock->addWidget(EditDate);
    clock->addWidget(EditTime);
    clock->addStretch();
    row->addLayout(clock);

    auto* motor = new QVBoxLayout;
    // The & only marks the letter. eventFilter takes Alt keys before Qt's mnemonics can act, and
    // RunKey calls the click handler.
    StartBtn = new QPushButton(QStringLiteral("&Пуск ВД  "), group);
    ReversBtn = new QPushButton(QStringLiteral("&Реверс    "), group);
    StopBtn = new QPushButton(QStringLiteral("&Стоп  ВД "), group);
    for (QPushButton* b : {StartBtn, ReversBtn, StopBtn})
        motor->addWidget(b);
    row->addLayout(motor);

    auto* right = new QVBoxLayout;
    // A widget of its own, so that the caption and the field are shown and hidden together by the
    // one PasswordPanel flag.
    PasswordPanel = new QWidget(group);
    auto* password = new QHBoxLayout(PasswordPanel);
    password->setContentsMargins(0, 0, 0, 0);
    password->addWidget(new QLabel(QStringLiteral("Пароль"), PasswordPanel));
    PasswordEdit = new QLineEdit(PasswordPanel);
    PasswordEdit->setEchoMode(QLineEdit::Password);
    PasswordEdit->setFixedWidth(80);
    password->addWidget(PasswordEdit);
    PasswordPanel->hide();
    auto* dop = new QGridLayout;
    dop->addWidget(new QLabel(QStringLiteral("Дополнительная настройка"), group), 0, 0);
    dop->addWidget(new QLabel(QStringLiteral("(пакет №)"), group), 1, 0);
    DopN = stationlink::SunkenPanel(group, 40);
    DopN->setAlignment(Qt::AlignCenter);
    // Column 1 across both rows, so the number stands beside the two lines of its caption.
    dop->addWidget(DopN, 0, 1, 2, 1);
    right->addWidget(PasswordPanel);
    right->addLayout(dop);
    right->addStretch();
    row->addLayout(right);
    return group;
}

QGroupBox* TSaveForm::BuildDialogGroup() {
    auto* group = new QGroupBox(QStringLiteral("Диалог <МЕК-БЦУУ>"), this);
    auto* grid = new QGridLayout(group);
    Compact(grid);
    Fish = new QLabel(group);
    Fish->setFixedWidth(24);
    Fish->setAlignment(Qt::AlignCenter);
    OutPanel = stationlink::SunkenPanel(group, 300);
    OutPanel->setToolTip(QStringLiteral("Команда от МЕК к БЦУУ"));
    InPanel = stationlink::SunkenPanel(group, 300);
    InPanel->setToolTip(QStringLiteral("Ответ БЦУУ к МЕК"));
    ErrPanel = stationlink::SunkenPanel(group, 300);
    ErrPanel->hide();
    // Red is fixed here, once; of the three lines only InPanel changes its colour at a refresh.
    QPalette pal = ErrPanel->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    ErrPanel->setPalette(pal);
    grid->addWidget(Fish, 0, 0, 2, 1);
    grid->addWidget(OutPanel, 0, 1);
    grid->addWidget(InPanel, 1, 1);
    grid->addWidget(ErrPanel, 2, 1);
    // Keeps the height of the error line reserved while ErrPanel is hidden, so the window does not
    // jump when an error comes or goes.
    grid->setRowMinimumHeight(2, ErrPanel->sizeHint().height());
    return group;
}

// Creates the three parts of page 0 but leaves their places to ApplyPage0Layout, which can also
// move them later.
QWidget* TSaveForm::BuildPage0() {
    auto* page = new QWidget;
    page0Layout_ = new QGridLayout(page);
    Compact(page0Layout_);
    // The view is tied to the core's own grid; RefreshGrids calls its Sync to show the changes.
    Ustavky = new ColorGridView(core_.Ustavky, page);
    Ustavky->setFixedWidth(Ustavky->FullWidth());
    Par0 = new ColorGridView(core_.Par0, page);
    Par0->setFixedWidth(Par0->FullWidth());
    // The wrapper lets the layout move DopControl as one piece, and the stretch inside holds it at
    // the left when the cell is wider.
    Panel21 = new QWidget(page);
    auto* dop = new QHBoxLayout(Panel21);
    dop->setContentsMargins(0, 0, 0, 0);
    dop->addWidget(BuildDopControl());
    dop->addStretch();
    // Column 2 holds no widget of its own. It takes the spare width, so Ustavky and Par0 stay side
    // by side at the left.
    page0Layout_->setColumnStretch(2, 1);
    page0Layout_->setRowStretch(0, 1);
    // Needs page0Layout_, both grids, Panel21 and DopControl, since it places the first four and
    // sizes the last.
    ApplyPage0Layout();
    return page;
}

// RefreshPages selects DopPage and hides kRizSheet by index, so the order of the four addTab calls
// must agree with the core's numbering.
QWidget* TSaveForm::BuildDopControl() {
    DopControl = new QTabWidget;
    // A first size only; ApplyPage0Layout sets it again from the core's DopControlWidth.
    DopControl->setFixedSize(kDopWidth, 190);

    auto* buttons = new QWidget;
    auto* grid = new QGridLayout(buttons);
    TestBtn = new QPushButton(QStringLiteral("&Тест станции            "), buttons);
    BtnSbros = new QPushButton(QStringLiteral("Сброс систе&мы         "), buttons);
    BitBtn2 = new QPushButton(QStringLiteral("Сброс МЕ&К при сбое"), buttons);
    BtnUstavky = new QPushButton(QStringLiteral("&Запрос  уставок      "), buttons);
    LCycle = new QLabel(QStringLiteral("Работа  по циклограмме"), buttons);
    LTMS = new QLabel(QStringLiteral("Работа  с ТМС"), buttons);
    // Both lamps start grey and are lit by RefreshPages.
    LCycle->setEnabled(false);
    LTMS->setEnabled(false);
    grid->addWidget(TestBtn, 0, 0);
    grid->addWidget(BtnSbros, 1, 0);
    grid->addWidget(BitBtn2, 0, 1);
    grid->addWidget(BtnUstavky, 1, 1);
    grid->addWidget(LCycle, 2, 0);
    grid->addWidget(LTMS, 2, 1);
    DopControl->addTab(buttons, QStringLiteral("Дополнительно"));

    auto* tarring = new QWidget;
    auto* tarColumn = new QVBoxLayout(tarring);
    auto* tarRow = new QHBoxLayout;
    tarColumn->addLayout(tarRow);
    RizNote = new QLabel(tarring);
    // A refusal text may be longer than the sheet is wide; wrapping keeps it from being cut off.
    RizNote->setWordWrap(true);
    RizNote->setStyleSheet(QStringLiteral("color: red"));
    tarColumn->addWidget(RizNote);
    tarColumn->addStretch();
    Riz = stationlink::SunkenPanel(tarring, 100);
    Riz->setAlignment(Qt::AlignCenter);
    Riz->setFixedHeight(28);
    BtnStartRiz = new QPushButton(QStringLiteral("&Начать тарировку"), tarring);
    // A click turns the button down by itself, before the handler runs. The Refresh that follows
    // sets it from BtnStartRizDown, so a start that the core did not take springs back up.
    BtnStartRiz->setCheckable(true);
    BtnOutRiz = new QPushButton(QStringLiteral("&Выход из режима тарирорвки"), tarring);
    tarRow->addWidget(Riz);
    tarRow->addWidget(BtnStartRiz);
    tarRow->addWidget(BtnOutRiz);
    DopControl->addTab(tarring, QStringLiteral("Р&1. Тар Rиз"));
    DopControl->addTab(BuildGrafSheet(), QStringLiteral("Графики"));
    DopControl->addTab(BuildDiagramSheet(), QStringLiteral("Диаграммы"));
    return DopControl;
}

// Builds two like columns, each with a type list above a grid. The entries of the lists come from
// RefreshPages.
QWidget* TSaveForm::BuildRej56Page() {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    Compact(row);
    Par5 = new ColorGridView(core_.Par5, page);
    Par6 = new ColorGridView(core_.Par6, page);
    vdBox = DisplayList(page);
    suBox = DisplayList(page);
    // Runs in step with grids below: index 0 puts the motor type above Par5, index 1 the station
    // type above Par6.
    const std::pair<QString, QComboBox*> lists[] = {{QStringLiteral("Тип двигателя"), vdBox},
                                                    {QStringLiteral("Тип станции"), suBox}};
    ColorGridView* grids[] = {Par5, Par6};
    for (int i = 0; i < 2; ++i) {
        auto* column = new QVBoxLayout;
        grids[i]->setFixedWidth(grids[i]->FullWidth());
        auto* box = new QGroupBox(lists[i].first, page);
        auto* boxLayout = new QVBoxLayout(box);
        Compact(boxLayout);
        boxLayout->addWidget(lists[i].second);
        column->addWidget(box);
        column->addWidget(grids[i], 1);
        if (grids[i] == Par6) {
            Chart1 = new AcxChartView(core_.charts.Chart1, page);
            // Par6 has stretch 1 and the curve 2, so the curve gets about two thirds of the height
            // they share; Par5 has its column to itself.
            column->addWidget(Chart1, 2);
        }
        row->addLayout(column);
    }
    row->addStretch();
    return page;
}

} // namespace panel
