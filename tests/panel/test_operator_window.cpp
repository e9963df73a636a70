// The panel window's operator side offscreen: an operator logs in, edits set points one by one
// and as a batch, starts, reverses and stops the motor and runs the station test against the
// simulated controller on a pseudo-terminal; the key filters, the "$" echo, the lists that
// react to the operator only, and the editor page and command area drawn whole.
#include "link/ui/FormConnect.h"
#include "panel/ui/Mekushka.h"
#include "panel/ui/SetupSheet.h"
#include "platform/qt/messages.h"
#include "tests/panel/fields_fixture.h"
#include "tests/support/qt/panel_window_fixture.h"
#include "tests/support/qt/qt_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace paneltest;
using panel::SetupSheetPage;
using panel::TSaveForm;
using testsupport::SimStation;

namespace {

// Widgets whose text does not fit them: buttons and labels narrower than their text, wrapped
// labels lower than it, widgets reaching out of the window.
std::vector<std::string> CutOff(QWidget* root) {
    std::vector<std::string> cut;
    const QRect window = root->window()->rect();
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root->window()) || !w->isVisible())
            continue;
        QString text;
        bool fits = true;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = b->text();
            fits = b->width() >= b->sizeHint().width();
        } else if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
            text = l->text();
            fits = l->wordWrap() ? l->height() >= l->heightForWidth(l->width())
                                 : l->width() >= l->sizeHint().width();
        } else {
            continue;
        }
        const QRect at(w->mapTo(root->window(), QPoint(0, 0)), w->size());
        if (!fits || !window.contains(at))
            cut.push_back(text.toStdString());
    }
    return cut;
}

struct OperatorWindow : MekFormFixture {
    // Up, with the version known and mode 0 shown.
    TSaveForm* Open(const stationlink::TFormConnect& form) {
        const bool up = qttest::RunEventsUntil(
            [&] {
                const TSaveForm* p = Panel(form);
                return p && p->Core().window.ControllerVersion != 0 &&
                       !Cell(p->Par0, 2, 1).empty() && p->Core().window.DisplayMode == 0 &&
                       p->PasswordPanel->isVisible();
            },
            15s);
        if (!up)
            return nullptr;
        TSaveForm* p = Panel(form);
        p->SetBeep([this] { ++beeps; });
        return p;
    }
    static bool Until(const std::function<bool()>& done) {
        return qttest::RunEventsUntil(done, 10s);
    }

    platform::ScriptedMessages messages;
    int beeps = 0;
};

} // namespace

TEST_F(OperatorWindow, OperatorLogsInEditsSetPointsAndDrivesTheMotor) {
    auto controller = Controller();
    SimStation station(pty, {.devices = {54}, .controller = controller});
    auto form = MakeForm();
    form->show();
    TSaveForm* p = Open(*form);
    ASSERT_NE(p, nullptr);
    SetupSheetPage* sheet = p->SetupSheet;
    EXPECT_FALSE(p->MekControl->isTabVisible(panel::kSetupSheet));

    // Log in with the first code: the editor opens, its protected rows stay closed.
    TypeInto(p->PasswordEdit, "1111");
    EXPECT_EQ(p->PasswordEdit->displayText(), QStringLiteral("$$$$"));
    QTest::keyClick(p->PasswordEdit, Qt::Key_Return);
    EXPECT_EQ(p->PasswordEdit->text(), QString());
    EXPECT_TRUE(p->MekControl->isTabVisible(panel::kSetupSheet));
    ASSERT_TRUE(Until([&] { return controller->LoginLevel() == 2; }));
    p->MekControl->setCurrentIndex(panel::kSetupSheet);
    EXPECT_EQ(p->Core().ShownPage(), panel::kSetupSheet);
    EXPECT_FALSE(sheet->rows[Row(52)].edit->isEnabled());
    EXPECT_TRUE(sheet->OperPar->isEnabled());
    EXPECT_EQ(sheet->rows[Row(31)].edit->text(), QStringLiteral("2910"));

    // One set point: typed, Enter, written, read back into the grid and the editor.
    QLineEdit* overload = sheet->rows[Row(35)].edit;
    TypeInto(overload, "45");
    QTest::keyClick(overload, Qt::Key_Return);
    ASSERT_TRUE(Until([&] { return controller->Setpoint(35) == 45; }));
    ASSERT_TRUE(Until([&] { return SetpointCell(*p, 35) == panel::PadLeft("45"); }));
    EXPECT_EQ(overload->text(), QStringLiteral("45"));

    // A batch, after a log-in with the full-access code: the rows go out and are unchecked.
    TypeInto(p->PasswordEdit, "7354");
    QTest::keyClick(p->PasswordEdit, Qt::Key_Return);
    EXPECT_TRUE(sheet->rows[Row(52)].edit->isEnabled());
    TypeInto(p->PasswordEdit, "2222"); // the controller knows only its own codes
    QTest::keyClick(p->PasswordEdit, Qt::Key_Return);
    ASSERT_TRUE(Until([&] { return controller->LoginLevel() == 3; }));
    p->MekControl->setCurrentIndex(panel::kSetupSheet);
    TypeInto(sheet->rows[Row(36)].edit, "5");
    TypeInto(sheet->rows[Row(52)].edit, "1200");
    sheet->rows[Row(36)].check->click();
    sheet->rows[Row(52)].check->click();
    sheet->BitBtn1->click();
    ASSERT_TRUE(Until([&] {
        return controller->Setpoint(36) == 5 && controller->Setpoint(52) == 1200 &&
               !sheet->rows[Row(52)].check->isChecked();
    }));
    EXPECT_FALSE(sheet->rows[Row(36)].check->isChecked());
    SaveShot(p, "panel_editor.png");
    EXPECT_EQ(CutOff(sheet), std::vector<std::string>{});

    // The motor: start, reverse, stop.
    p->MekControl->setCurrentIndex(panel::kTabSheet0);
    p->StartBtn->click();
    ASSERT_TRUE(Until([&] { return !p->StartBtn->isEnabled() && p->StopBtn->isEnabled(); }));
    EXPECT_FALSE(p->DopControl->isTabVisible(1)); // no tarring while the motor runs
    p->StopBtn->click();
    ASSERT_TRUE(Until([&] { return p->StartBtn->isEnabled(); }));
    EXPECT_TRUE(p->DopControl->isTabVisible(1)); // logged in with the second code
    p->ReversBtn->click();
    ASSERT_TRUE(Until([&] { return p->ReversLabel->text() == QStringLiteral("Вращение ПРАВОЕ"); }));

    // The station test, stopped again once the controller said it runs.
    p->TestBtn->click();
    EXPECT_EQ(p->TestBtn->text(), QStringLiteral("С&топ тест                  "));
    ASSERT_TRUE(Until([&] { return controller->TestRunning(); }));
    p->StartBtn->click();
    ASSERT_TRUE(Until([&] { return p->InPanel->text() == QStringLiteral("Идет тест станции"); }));
    SaveShot(p, "panel_commands.png");
    EXPECT_EQ(CutOff(p->DopControl), std::vector<std::string>{});
    p->TestBtn->click();
    EXPECT_EQ(p->TestBtn->text(), QStringLiteral("&Тест станции            "));
    ASSERT_TRUE(Until([&] { return !controller->TestRunning(); }));
    EXPECT_EQ(beeps, 0);
}

// "Сброс системы" is the plain start command on the line: its button and its Alt key ask
// first, with No as the default; No sends nothing, Yes sends the start and the motor runs.
TEST_F(OperatorWindow, SystemResetAsksBeforeTheStartGoesOut) {
    auto controller = Controller();
    SimStation station(pty, {.devices = {54}, .controller = controller});
    auto form = MakeForm();
    form->show();
    TSaveForm* p = Open(*form);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->BtnSbros->isEnabled());
    const auto startsQueued = [&] {
        int n = 0;
        for (std::size_t i = 0; i < form->Queue().Count(); ++i)
            n += form->Queue().GetCommand(i) == 5;
        return n;
    };
    p->BtnSbros->click(); // nothing scripted: the harmless answer, No
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Команда будет передана как пуск двигателя. Продолжить?");
    EXPECT_EQ(messages.shown[0].buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(messages.shown[0].defaultButton, platform::mrNo);
    EXPECT_EQ(startsQueued(), 0);

    messages.answer(platform::mrYes);
    QTest::sendKeyEvent(QTest::Click, p->BtnSbros, Qt::Key_V, QStringLiteral("v"), Qt::AltModifier);
    ASSERT_EQ(messages.shown.size(), 2u);
    ASSERT_TRUE(Until([&] { return p->StopBtn->isEnabled() && !p->StartBtn->isEnabled(); }));
    int starts = 0;
    for (const testsupport::SimFrame& f : station.Requests())
        starts += f.Code() == 0x80;
    EXPECT_EQ(starts, 1);
}

// The controller falls silent and comes back. A start pressed just before goes with the lost
// link; presses while the link repeats its request or is lost queue nothing; the motor
// commands, stop included, stay off until the first state answer over the link found again,
// and then work.
TEST_F(OperatorWindow, LostLinkClosesTheMotorCommandsUntilTheStateComesBack) {
    auto controller = Controller();
    SimStation station(pty, {.devices = {54}, .controller = controller});
    auto form = MakeForm();
    form->show();
    TSaveForm* p = Open(*form);
    ASSERT_NE(p, nullptr);
    const auto alt = [&](Qt::Key key, const char* text) {
        QTest::sendKeyEvent(QTest::Click, p->Ustavky, key, QString::fromLatin1(text),
                            Qt::AltModifier);
    };
    const auto motorQueued = [&] {
        const stationlink::tCollectionCmd& q = form->Queue();
        int n = 0;
        for (std::size_t i = 0; i < q.Count(); ++i)
            n += q.GetCommand(i) == 4 || q.GetCommand(i) == 5 ||
                 (q.GetCommand(i) == 7 && q.GetParam(i) == panel::kSetpointTest);
        return n;
    };
    const auto motorFramesFrom = [&](std::size_t first) {
        const std::vector<testsupport::SimFrame> requests = station.Requests();
        std::vector<std::string> motor;
        for (std::size_t i = first; i < requests.size(); ++i)
            if (requests[i].Code() == 0x80 || requests[i].Code() == 0x8C)
                motor.push_back(testsupport::Describe(requests[i]));
        return motor;
    };
    const auto allOff = [&] {
        return !p->StartBtn->isEnabled() && !p->ReversBtn->isEnabled() &&
               !p->StopBtn->isEnabled() && !p->TestBtn->isEnabled() && !p->BtnSbros->isEnabled();
    };

    // Pressed while the controller answers, before it falls silent.
    ASSERT_TRUE(Until([&] { return p->StartBtn->isEnabled() && !form->Link().unanswered; }));
    station.Inject(testsupport::StationFault::Silence);
    alt(Qt::Key_G, "g"); // the link still stands: queued
    EXPECT_EQ(motorQueued(), 1);
    ASSERT_TRUE(Until([&] { return form->Link().unanswered; }));
    alt(Qt::Key_H, "h"); // repeating: refused
    p->TestBtn->click();
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(motorQueued(), 1);

    ASSERT_TRUE(Until([&] {
        return p->ErrPanel->text() == QStringLiteral("Нет ответа от внешнего устройства");
    }));
    const std::size_t lost = station.Requests().size();
    // The buttons follow at the window's next refresh; the handlers are closed already.
    EXPECT_TRUE(Until(allOff));
    // A code typed now is refused, and the emptied field says why.
    TypeInto(p->PasswordEdit, "2222");
    QTest::keyClick(p->PasswordEdit, Qt::Key_Return);
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(p->PasswordEdit->text(), QString());
    EXPECT_EQ(p->PasswordEdit->placeholderText(), QStringLiteral("Нет связи"));
    SaveShot(p, "panel_link_lost.png");
    EXPECT_EQ(motorQueued(), 0); // the start went with the link
    alt(Qt::Key_G, "g");
    alt(Qt::Key_H, "h");
    p->StartBtnClick();
    p->ReversBtnClick();
    p->BtnSbrosClick();
    EXPECT_EQ(motorQueued(), 0);
    EXPECT_EQ(beeps, 6);
    EXPECT_TRUE(messages.shown.empty()); // the system reset did not even ask

    station.Clear(testsupport::StationFault::Silence);
    ASSERT_TRUE(qttest::RunEventsUntil([&] { return form->Link().Linked(); }, 20s));
    EXPECT_TRUE(allOff()); // linked, the motor's state not yet known
    ASSERT_TRUE(Until([&] { return p->StartBtn->isEnabled(); }));
    EXPECT_TRUE(p->ReversBtn->isEnabled() && p->TestBtn->isEnabled() && p->BtnSbros->isEnabled());
    EXPECT_TRUE(Until([&] { return p->PasswordEdit->placeholderText().isEmpty(); }));
    const std::size_t back = station.Requests().size();
    ASSERT_TRUE(Until([&] { return station.Requests().size() >= back + 3; }));
    EXPECT_EQ(motorFramesFrom(lost), std::vector<std::string>{});
    EXPECT_EQ(controller->State() & 1, 0);
    EXPECT_FALSE(controller->TestRunning());

    alt(Qt::Key_G, "g");
    ASSERT_TRUE(Until([&] { return (controller->State() & 1) != 0; }));
    EXPECT_EQ(motorFramesFrom(back).size(), 1u);
    EXPECT_EQ(beeps, 6);
}

// The line breaks under the panel (the adapter unplugged): the box names the port, and the motor
// commands close as on a lost link, so nothing pressed now can go out once a port is opened again.
TEST_F(OperatorWindow, ABrokenLineClosesTheMotorCommands) {
    auto controller = Controller();
    SimStation station(pty, {.devices = {54}, .controller = controller});
    auto form = MakeForm();
    form->show();
    TSaveForm* p = Open(*form);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Until([&] { return p->StartBtn->isEnabled(); }));
    station.Unplug();
    pty.closeMaster();
    ASSERT_TRUE(Until([&] { return !messages.shown.empty(); }));
    // The buttons follow at the window's next refresh, as on a lost link.
    EXPECT_TRUE(Until([&] {
        return !p->StartBtn->isEnabled() && !p->ReversBtn->isEnabled() &&
               !p->TestBtn->isEnabled() && !p->BtnSbros->isEnabled();
    }));
    QTest::sendKeyEvent(QTest::Click, p->Ustavky, Qt::Key_G, QStringLiteral("g"), Qt::AltModifier);
    p->StartBtnClick(); // a greyed button's key does nothing; the handler itself beeps
    EXPECT_EQ(form->Queue().Count(), 0u);
    EXPECT_EQ(beeps, 1);
}

// After the level drops a greyed row takes no double click, whatever reaches its field; leaving
// the editor's page sets both code fields to 1 and shows the stored values again.
TEST_F(OperatorWindow, GreyedRowsWriteNothingAndLeavingTheEditorResetsItsCodes) {
    auto controller = Controller();
    SimStation station(pty, {.devices = {54}, .controller = controller});
    auto form = MakeForm();
    form->show();
    TSaveForm* p = Open(*form);
    ASSERT_NE(p, nullptr);
    SetupSheetPage* sheet = p->SetupSheet;
    TypeInto(p->PasswordEdit, "2222");
    QTest::keyClick(p->PasswordEdit, Qt::Key_Return);
    ASSERT_TRUE(Until([&] { return controller->LoginLevel() == 3; }));
    ClickTab(p, panel::kSetupSheet);
    ASSERT_EQ(p->Core().ShownPage(), panel::kSetupSheet);
    QLineEdit* voltage = sheet->rows[Row(52)].edit;
    TypeInto(voltage, "900");

    TypeInto(p->PasswordEdit, "1111");
    QTest::keyClick(p->PasswordEdit, Qt::Key_Return);
    ASSERT_TRUE(Until([&] { return controller->LoginLevel() == 2; }));
    ASSERT_FALSE(voltage->isEnabled());
    const auto voltageQueued = [&] {
        const stationlink::tCollectionCmd& q = form->Queue();
        int n = 0;
        for (std::size_t i = 0; i < q.Count(); ++i)
            n += q.GetCommand(i) == 7 && q.GetParam(i) == 52;
        return n;
    };
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), voltage->mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(voltage, &dbl);
    EXPECT_EQ(voltageQueued(), 0);
    EXPECT_EQ(controller->Setpoint(52), 1000);

    QLineEdit* overload = sheet->rows[Row(35)].edit;
    const QString stored = overload->text();
    TypeInto(overload, "45");
    TypeInto(sheet->rows[Row(67)].edit, "4444");
    ClickTab(p, panel::kTabSheet0);
    EXPECT_EQ(p->Core().ShownPage(), panel::kTabSheet0);
    EXPECT_EQ(sheet->rows[Row(67)].edit->text(), QStringLiteral("1"));
    EXPECT_EQ(sheet->rows[Row(68)].edit->text(), QStringLiteral("1"));
    EXPECT_EQ(overload->text(), stored);
    EXPECT_EQ(controller->Setpoint(35), stored.toInt());
    EXPECT_EQ(beeps, 0);
}

TEST_F(OperatorFields, PasswordFieldFiltersKeysAndPastes) {
    p->PasswordPanel->show();
    QTest::keyClicks(p->PasswordEdit, QStringLiteral("12"));
    QTest::mouseDClick(p->PasswordEdit, Qt::LeftButton);
    EXPECT_EQ(beeps, 3); // the version is not known yet
    EXPECT_EQ(p->PasswordEdit->text(), QString());
    Know();
    QTest::keyClicks(p->PasswordEdit, QStringLiteral("12a345678"));
    EXPECT_EQ(p->PasswordEdit->text(), QStringLiteral("12345"));
    EXPECT_EQ(p->PasswordEdit->displayText(), QStringLiteral("$$$$$"));
    EXPECT_EQ(beeps, 3 + 4);
    p->PasswordEdit->clear();
    p->Access().PasswordEdit.clear();
    QApplication::clipboard()->setText(QStringLiteral("11x1"));
    p->PasswordEdit->paste();
    EXPECT_EQ(p->PasswordEdit->text(), QString());
    EXPECT_EQ(beeps, 8);
    QApplication::clipboard()->setText(QStringLiteral("1111"));
    p->PasswordEdit->paste();
    QTest::mouseDClick(p->PasswordEdit, Qt::LeftButton);
    EXPECT_EQ(p->Core().unit.PanelAccessLevel, 2);
    EXPECT_EQ(p->PasswordEdit->text(), QString());
    EXPECT_EQ(queue.Count(), 1u); // the log-in
    EXPECT_FALSE(p->ResetVD->isEnabled());
    LogIn("7354");
    EXPECT_TRUE(p->ResetVD->isEnabled());
    p->ResetNORK->trigger(); // page 0's popup menu
    EXPECT_EQ(queue.GetParam(queue.Count() - 1), 72);
    EXPECT_TRUE(p->SetupSheet->NullParVD->isEnabled());
    EXPECT_EQ(p->SetupSheet->NullParVD->text(),
              QStringLiteral("Обнуление количества пусков и наработки ВД"));
    p->MekControl->setCurrentIndex(panel::kSetupSheet);
    QTest::mouseClick(p->SetupSheet->DopSetupPage->tabBar(), Qt::LeftButton, {},
                      p->SetupSheet->DopSetupPage->tabBar()->tabRect(panel::kResetSheet).center());
    p->Refresh();
    EXPECT_EQ(p->SetupSheet->DopSetupPage->currentIndex(), panel::kResetSheet);
    p->SetupSheet->NullParNork->click();
    EXPECT_TRUE(p->SetupSheet->NullParNork->isChecked());
    EXPECT_EQ(queue.GetParam(queue.Count() - 1), 72);
    SaveShot(p, "panel_editor_resets.png");
    EXPECT_EQ(CutOff(p->SetupSheet), std::vector<std::string>{});
    LogIn("9");
    EXPECT_FALSE(p->ResetVD->isEnabled());
    EXPECT_FALSE(p->ResetSetup->isEnabled());
    EXPECT_FALSE(p->MekControl->isTabVisible(panel::kSetupSheet));
}

// A set-point answer refills the editor's rows, lists included, and queues nothing; only the
// operator's choice in a list sends it.
TEST_F(OperatorFields, AnswerFillingTheEditorQueuesNothing) {
    Know();
    LogIn("2222");
    p->MekControl->setCurrentIndex(panel::kSetupSheet);
    ASSERT_EQ(p->Core().ShownPage(), panel::kSetupSheet);
    auto controller = Controller();
    controller->SetSetpoint(54, 1);
    controller->SetSetpoint(62, 1);
    controller->SetSetpoint(40, 77);
    queue.Clear();
    Deliver(controller->SetpointFrame(), stationlink::kAnswerSetpoints);
    SetupSheetPage* sheet = p->SetupSheet;
    EXPECT_EQ(sheet->rows[Row(54)].list->currentIndex(), 1);
    EXPECT_EQ(sheet->rows[Row(62)].list->currentIndex(), 1);
    EXPECT_EQ(sheet->rows[Row(40)].edit->text(), QStringLiteral("77"));
    EXPECT_EQ(queue.Count(), 0u);

    // The operator's choice goes out at once.
    QComboBox* protection = sheet->rows[Row(54)].list;
    protection->setFocus();
    QTest::keyClick(protection, Qt::Key_Up);
    EXPECT_EQ(protection->currentIndex(), 0);
    ASSERT_EQ(queue.Count(), 1u);
    EXPECT_EQ(queue.GetParam(0), 54);
    EXPECT_EQ(queue.GetValue(0), 0);
}

TEST_F(OperatorFields, SpinEditsTakeDigitsAndTurnRed) {
    Know();
    LogIn("7354");
    p->MekControl->setCurrentIndex(panel::kSetupSheet);
    queue.Clear();
    QLineEdit* current = p->SetupSheet->rows[Row(32)].edit;
    current->setFocus();
    current->clear();
    QTest::keyClicks(current, QStringLiteral("3-1"));
    EXPECT_EQ(current->text(), QStringLiteral("31"));
    EXPECT_EQ(beeps, 1);
    QApplication::clipboard()->setText(QStringLiteral("x"));
    current->paste();
    EXPECT_EQ(current->text(), QStringLiteral("31"));
    EXPECT_EQ(beeps, 2);
    QTest::mouseDClick(current, Qt::LeftButton);
    EXPECT_EQ(current->text(), QStringLiteral("30"));
    EXPECT_EQ(current->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(queue.Count(), 0u);
    ASSERT_EQ(messages.shown.size(), 1u); // the range is told
    EXPECT_EQ(messages.shown[0].text,
              "Уставка 32 «Ток при перегрузе»: допустимы значения от 0 до 30; значение не "
              "передано.");
    QTest::keyClick(current, Qt::Key_Return);
    EXPECT_EQ(current->palette().color(QPalette::Text), QColor(0, 0, 128));
    EXPECT_EQ(queue.Count(), 1u);

    // A masked field's text replaced by typing, then Enter: the text as it stood.
    const auto enter = [](QLineEdit* field, const char* keys) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(keys));
        const QString typed = field->text();
        QTest::keyClick(field, Qt::Key_Return);
        return typed;
    };
    const auto red = [](QLineEdit* field) {
        return field->palette().color(QPalette::Text) == QColor(Qt::red);
    };

    // The time field: 24:00 is red and not sent.
    QLineEdit* time = p->SetupSheet->TimeF;
    EXPECT_EQ(enter(time, "2400"), QStringLiteral("24:00"));
    EXPECT_TRUE(red(time));
    EXPECT_EQ(queue.Count(), 1u);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, "Уставка 49 «Время (Часы:Минуты)»: часы от 0 до 23, минуты "
                                      "от 0 до 59; значение не передано.");

    // The date field keeps a four-digit year as typed; 31 February is red and not sent.
    QLineEdit* date = p->SetupSheet->DateF;
    EXPECT_EQ(enter(date, "01022024"), QStringLiteral("01.02.2024"));
    ASSERT_EQ(queue.Count(), 3u);
    EXPECT_EQ(queue.GetParam(2), 51);
    EXPECT_EQ(queue.GetValue(2), 2024);
    EXPECT_EQ(enter(date, "310224"), QStringLiteral("31.02.24"));
    EXPECT_TRUE(red(date));
    EXPECT_EQ(queue.Count(), 3u);
    ASSERT_EQ(messages.shown.size(), 3u);
    SaveShot(p, "panel_editor_date.png");
}

// A field the operator clicks into, or selects with Ctrl+A, has its whole text selected, so that
// typing replaces the value instead of adding to it.
TEST_F(OperatorFields, AFieldTakenForEditingHasItsTextSelected) {
    Know();
    LogIn("7354");
    p->MekControl->setCurrentIndex(panel::kSetupSheet);
    p->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p));
    queue.Clear();
    const auto clickInto = [](QLineEdit* field) {
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
        qttest::ProcessPending();
    };
    QLineEdit* overload = p->SetupSheet->rows[Row(35)].edit;
    const QString stored = overload->text();
    ASSERT_FALSE(stored.isEmpty());
    clickInto(overload);
    EXPECT_EQ(overload->selectedText(), stored);
    SaveShot(p, "panel_editor_selected.png");
    QTest::keyClicks(overload, QStringLiteral("45"));
    EXPECT_EQ(overload->text(), QStringLiteral("45"));
    QTest::keyClick(overload, Qt::Key_Return);
    ASSERT_EQ(queue.Count(), 1u);
    EXPECT_EQ(queue.GetValue(0), 45);
    QTest::keyClick(overload, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(overload->selectedText(), QStringLiteral("45"));
    EXPECT_EQ(beeps, 0);

    QLineEdit* time = p->SetupSheet->TimeF;
    time->setText(QStringLiteral("12:30"));
    clickInto(time);
    EXPECT_EQ(time->selectedText(), QStringLiteral("12:30"));
    QTest::keyClicks(time, QStringLiteral("0815"));
    EXPECT_EQ(time->text(), QStringLiteral("08:15"));
}

TEST_F(OperatorFields, SetPointGridHintNamesTheSetPoint) {
    p->Ustavky->setCurrentIndex(p->Ustavky->model()->index(2, 1));
    EXPECT_EQ(p->Ustavky->toolTip(), QStringLiteral("Примечание к уставке №  31\nДля ВД-482К7"));
    p->Ustavky->setCurrentIndex(p->Ustavky->model()->index(1, 1));
    EXPECT_EQ(p->Ustavky->toolTip(), QString());
}
