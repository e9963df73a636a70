// The panel window's tarring page, chart buttons, grid clicks, diagram and keyboard shortcuts.
// Each handler forwards to the core and shows the result.
#include "panel/ui/DownloadPageView.h"
#include "panel/ui/LiveChartView.h"
#include "panel/ui/Mekushka.h"
#include "platform/qt/text.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>

namespace panel {

namespace {

constexpr int kDopHeight = 190;
// Also the limit between page 0's two layouts: a DopControlWidth of 486 is still narrow, 487 is
// wide.
constexpr int kDopNarrow = 486;
constexpr int kPageMargin = 12;  // of the page control and page 0's layout
constexpr int kFrameHeight = 27; // of the group box around Ustavky

} // namespace

// ---------------------------------------------------------------- layout

QWidget* TSaveForm::BuildDiagramSheet() {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    // Bound to the core's diagram data; RefreshGraphs calls its Sync, so new hours show after the
    // next Refresh.
    chDiagramm = new PieChartView(core_.charts.chDiagramm, page);
    row->addWidget(chDiagramm, 1);
    BitBtn6 = new QPushButton(QStringLiteral("Обновить диаграмму"), page);
    auto* column = new QVBoxLayout;
    column->addStretch();
    column->addWidget(BitBtn6);
    row->addLayout(column);
    return page;
}

// Makes the five chart buttons of one page and stores them in GraphButtons under the page's
// number. It has to run once for each of the three pages before ConnectGraphs, which uses the
// stored pointers unchecked.
QWidget* TSaveForm::ChartButtonRow(GraphPage page, QWidget* parent) {
    auto* box = new QWidget(parent);
    // Page 0 gets a column, the other pages a row. The cast gives both branches of the choice one
    // common type.
    QBoxLayout* layout =
        page == kGraphPage0 ? static_cast<QBoxLayout*>(new QVBoxLayout(box)) : new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // A reference into the array, so the assignments below fill the form's own entry and not a
    // copy.
    ChartButtons& b = GraphButtons[static_cast<std::size_t>(page)];
    b.GrOn = new QPushButton(QStringLiteral("Пуск"), box);
    b.GrOff = new QPushButton(QStringLiteral("Стоп"), box);
    b.BtnClear = new QPushButton(QStringLiteral("Очистить"), box);
    b.BtnMark = new QPushButton(QStringLiteral("Метки"), box);
    b.ReSetGr = new QPushButton(QStringLiteral("Выбрать"), box);
    b.GrOn->setToolTip(QStringLiteral("Начать построение графиков"));
    b.GrOff->setToolTip(QStringLiteral("Остановить построение графиков"));
    b.BtnClear->setToolTip(QStringLiteral("Очистить графики"));
    b.BtnMark->setToolTip(QStringLiteral("Показать или скрыть значения точек"));
    b.ReSetGr->setToolTip(
        QStringLiteral("Построить графики параметров, выбранных двойным щелчком в таблице"));
    for (QPushButton* button : {b.GrOn, b.GrOff, b.BtnClear, b.BtnMark, b.ReSetGr})
        layout->addWidget(button);
    layout->addStretch();
    return box;
}

// Runs once from BuildPage0 and then at every RefreshGraphs, but does work only when the layout
// flips between narrow and wide. A new width on the same side of the limit changes nothing.
void TSaveForm::ApplyPage0Layout() {
    const PanelDisplay& d = core_.display;
    const bool wide = d.DopControlWidth > kDopNarrow;
    // page0Wide_ starts at -1, which equals neither 0 nor 1, so the first call always lays the
    // page out.
    if (static_cast<int>(wide) == page0Wide_)
        return;
    page0Wide_ = wide;
    // Takes the widgets out of their cells without deleting them or changing their parent. On the
    // first call they are in no cell yet and nothing happens.
    for (QWidget* w : {static_cast<QWidget*>(Ustavky), static_cast<QWidget*>(Par0), Panel21})
        page0Layout_->removeWidget(w);
    if (wide) {
        // The set points and the parameters above, the charts wide below both.
        Ustavky->setFixedHeight(d.GroupBox5Height - kFrameHeight);
        // The set points have lost the frame around them, so the frame's 27 pixels come off the
        // height: a GroupBox5Height of 300 gives a grid of 273.
        page0Layout_->addWidget(Ustavky, 0, 0);
        page0Layout_->addWidget(Par0, 0, 1);
        page0Layout_->addWidget(Panel21, 1, 0, 1, 3);
    } else {
        // setFixedHeight in the wide layout set both the minimum and the maximum, so both must be
        // released before the grid can fill two rows again.
        Ustavky->setMinimumHeight(0);
        Ustavky->setMaximumHeight(QWIDGETSIZE_MAX);
        page0Layout_->addWidget(Ustavky, 0, 0, 2, 1);
        page0Layout_->addWidget(Par0, 0, 1);
        // Below Par0, over columns 1 and 2, while Ustavky keeps the whole height of column 0.
        page0Layout_->addWidget(Panel21, 1, 1, 1, 2);
    }
    // With a window 1024 wide the limit is 1024 - 2 * 12 = 1000: a width of 1010 is cut to 1000,
    // and 486 stays as it is.
    DopControl->setFixedSize(std::min(d.DopControlWidth, width() - 2 * kPageMargin), kDopHeight);
    // Applies the new cells at once instead of waiting for the event loop.
    page0Layout_->activate();
}

// ---------------------------------------------------------------- wiring

void TSaveForm::ConnectGraphs() {
    connect(DopControl, &QTabWidget::currentChanged, this, &TSaveForm::DopControlChange);
    connect(BtnStartRiz, &QPushButton::clicked, this, &TSaveForm::BtnStartRizClick);
    connect(BtnOutRiz, &QPushButton::clicked, this, &TSaveForm::BtnOutRizClick);
    connect(BitBtn6, &QPushButton::clicked, this, &TSaveForm::BitBtn6Click);
    for (const ChartButtons& b : GraphButtons) {
        // The handlers are not told which page's button was pressed; the three sets of buttons
        // lead to the same core calls.
        connect(b.GrOn, &QPushButton::clicked, this, [this] { GrOnClick(true); });
        connect(b.GrOff, &QPushButton::clicked, this, [this] { GrOnClick(false); });
        connect(b.BtnClear, &QPushButton::clicked, this, &TSaveForm::BtnClearClick);
        connect(b.BtnMark, &QPushButton::clicked, this, &TSaveForm::BtnMarkClick);
        connect(b.ReSetGr, &QPushButton::clicked, this, &TSaveForm::ReSetGrClick);
    }
    for (ColorGridView* grid : {Par0, Par2, Par3}) {
        connect(grid, &QAbstractItemView::doubleClicked, this,
                [this, grid] { Par0DblClick(grid); });
        // Covers moves by keyboard as well as by mouse. The connection belongs to the selection
        // model that the grid has now, so a later setModel would need it made again.
        connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, grid](const QModelIndex& cell) { Par0SelectCell(grid, cell.row()); });
    }
    for (LiveChartView* chart : {chGraf, chRej2, chRej3})
        chart->setFocusPolicy(Qt::ClickFocus); // a click gives the chart the keyboard
    // Asked before the page turns, so a refusal leaves the old page standing without a flicker.
    // After a true the change must follow, because guardPassed_ stays set until the next
    // currentChanged uses it up.
    MekControl->Bar()->canChange = [this](int index) {
        if (!core_.MekControlChanging(index))
            return false;
        guardPassed_ = true;
        return true;
    };
    // Keys anywhere in the window reach the shortcuts first.
    qApp->installEventFilter(this);
}

void TSaveForm::RefreshGraphs() {
    // In the order of GraphButtons: entry 0 is page 0's chart, then chRej2 and chRej3.
    const std::array<const LiveChart*, 3> charts{&core_.charts.chGraf, &core_.charts.chRej2,
                                                 &core_.charts.chRej3};
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const ChartButtons& b = GraphButtons[i];
        const bool plotting = charts[i]->plotting;
        // Starting and choosing parameters are open only while the chart stands still, stopping
        // only while it is being plotted.
        b.GrOn->setEnabled(!plotting);
        b.ReSetGr->setEnabled(!plotting);
        b.GrOff->setEnabled(plotting);
    }
    chDiagramm->Sync();
    // A handler may have changed the core's DopControlWidth, so the layout is checked after each
    // one.
    ApplyPage0Layout();
}

// ---------------------------------------------------------------- handlers

void TSaveForm::DopControlChange(int index) {
    // Without this, RefreshPages would lead back here and into another Refresh while the first is
    // still under way.
    if (syncingDop_)
        return;
    core_.DopControlChange(index);
    Refresh();
}

void TSaveForm::BtnStartRizClick() {
    core_.BtnStartRizClick();
    Refresh();
}

void TSaveForm::BtnOutRizClick() {
    core_.BtnOutRizClick();
    Refresh();
}

// Serves both buttons: true comes from GrOn, false from GrOff.
void TSaveForm::GrOnClick(bool starting) {
    core_.GrOnClick(starting);
    Refresh();
}

void TSaveForm::BtnClearClick() {
    core_.BtnClearClick();
    Refresh();
}

void TSaveForm::BtnMarkClick() {
    core_.charts.BtnMarkClick();
    Refresh();
}

void TSaveForm::ReSetGrClick() {
    core_.ReSetGrClick();
    Refresh();
}

void TSaveForm::Par0DblClick(ColorGridView* grid) {
    // Passes the grid as well, since Par0, Par2 and Par3 share this handler. The row is that of
    // the grid's current cell, not the one the signal carries.
    core_.Par0DblClick(grid->Grid(), grid->currentIndex().row());
    Refresh();
}

void TSaveForm::Par0SelectCell(ColorGridView* grid, int row) {
    // No hint leaves the previous tooltip in place. When the grid loses its current cell the row
    // arrives as -1, so the core has to accept that.
    if (const auto hint = core_.Par0SelectCell(row))
        grid->setToolTip(platform::qtText(*hint));
}

void TSaveForm::BitBtn6Click() {
    core_.BitBtn6Click();
    Refresh();
}

// ---------------------------------------------------------------- keyboard

bool TSaveForm::FormKeyDown(const KeyPress& key) {
    // The panel:: prefix is needed: inside the class the bare name would find this method and not
    // the free function. That function only chooses the command, from the key and the state of the
    // core and the download page.
    const KeyCommand command = panel::FormKeyDown(key, KeyContextOf(core_, SavePage().display));
    if (command.action == KeyAction::None)
        return false;
    RunKey(command);
    return true;
}

// Carries out a shortcut through the same handlers as the mouse, so both ways meet the same
// checks. The handlers do their own refreshing; only the ShowPage case refreshes here.
void TSaveForm::RunKey(const KeyCommand& command) {
    // A key press does not turn a button over as a click can, so the flag is flipped here first,
    // and the sbInfo handler then runs with the new state. Entries 0, 1 and 2 go with sbInfo1,
    // sbInfo2 and sbInfo3.
    const auto kind = [this](std::size_t button) {
        SavePage().display.kindDown[button] = !SavePage().display.kindDown[button];
    };
    switch (command.action) {
    case KeyAction::StartBtn:
        return StartBtnClick();
    case KeyAction::ReversBtn:
        return ReversBtnClick();
    case KeyAction::StopBtn:
        return StopBtnClick();
    case KeyAction::TestBtn:
        return TestBtnClick();
    case KeyAction::BtnSbros:
        return BtnSbrosClick();
    case KeyAction::BitBtn2:
        return BitBtn2Click();
    case KeyAction::BtnUstavky:
        return BtnUstavkyClick();
    case KeyAction::BtnStartRiz:
        return BtnStartRizClick();
    case KeyAction::BtnOutRiz:
        return BtnOutRizClick();
    case KeyAction::bbStart:
        return TabSheetSave->bbStartClick();
    case KeyAction::bbReStart:
        return TabSheetSave->bbReStartClick();
    case KeyAction::bbStop:
        return TabSheetSave->bbStopClick();
    case KeyAction::SaveMesto:
        return TabSheetSave->SaveMestoClick();
    case KeyAction::BitBtn3:
        return BitBtn3Click();
    case KeyAction::sbInfo1:
        kind(0);
        return TabSheetSave->sbInfo1Click();
    case KeyAction::sbInfo2:
        kind(1);
        return TabSheetSave->sbInfo2Click();
    case KeyAction::sbInfo3:
        kind(2);
        return TabSheetSave->sbInfo3Click();
    case KeyAction::ShowPage:
        // SelectPage asks the guard. After a refusal the inner page is left alone too, and a
        // negative dopPage means that the shortcut names none. RefreshPages then moves DopControl
        // to match the core.
        if (core_.SelectPage(command.page) && command.dopPage >= 0)
            core_.DopControlChange(command.dopPage);
        return Refresh();
    case KeyAction::None:
        break;
    }
}

// Alt with a key is a shortcut of this window, never a mnemonic of one of its controls: the
// override keeps Qt's mnemonics (two tabs carry "&3") from acting beside the handler.
bool TSaveForm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The filter sits on the application and sees the events of all its objects. The widget test
    // must come before the cast, and it also passes over the native window object, which receives
    // the same key first. Dialogs are windows of their own, so their keys go through untouched.
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) ||
        !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!(key->modifiers() & Qt::AltModifier))
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        // Accepting the override tells Qt not to look for a mnemonic but to send an ordinary key
        // press. Alt+3 thus comes here twice: first as the override, then as the KeyPress that
        // runs the command below.
        event->accept();
        return true;
    }
    // True swallows the key; false lets a combination that is no shortcut go on to the focused
    // control. The keypad flag is passed on because Qt gives a digit the same key code on the
    // keypad as in the top row.
    return FormKeyDown({static_cast<std::uint32_t>(key->key()), true,
                        (key->modifiers() & Qt::KeypadModifier) != 0});
}

} // namespace panel
