/*
 * Builds a fixed-size date dialog around a QCalendarWidget whose own navigation bar is replaced by
 * two arrow buttons and a title label. The calendar's selected day is the single state: the arrows
 * move it by whole months, the title is derived from it, and GetDate reads it back. A caller sets
 * the starting day with SetDate, runs the dialog and takes the date only if it was accepted.
 */
#include "main/views/ui/pickdate.h"

#include "main/views/Periods.h"
#include "platform/qt/text.h"
#include "platform/qt/window_util.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace info {

TBrDateForm::TBrDateForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("BrDateForm"));
    setWindowTitle(QStringLiteral("Выбор даты"));
    setFixedSize(293, 218);

    TitleLabel = new QLabel(this);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setAlignment(Qt::AlignCenter);
    QFont bold = TitleLabel->font();
    bold.setBold(true);
    TitleLabel->setFont(bold);
    PrevMonthBtn = new QToolButton(this);
    PrevMonthBtn->setObjectName(QStringLiteral("PrevMonthBtn"));
    PrevMonthBtn->setArrowType(Qt::LeftArrow);
    PrevMonthBtn->setToolTip(QStringLiteral("Предыдущий месяц"));
    NextMonthBtn = new QToolButton(this);
    NextMonthBtn->setObjectName(QStringLiteral("NextMonthBtn"));
    NextMonthBtn->setArrowType(Qt::RightArrow);
    NextMonthBtn->setToolTip(QStringLiteral("Следующий месяц"));

    Calendar1 = new QCalendarWidget(this);
    Calendar1->setObjectName(QStringLiteral("Calendar1"));
    Calendar1->setNavigationBarVisible(false);
    Calendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    Calendar1->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    Calendar1->setFirstDayOfWeek(Qt::Monday);
    Calendar1->setFont(bold);
    // Only the calendar's background changes, to the tooltip colour of the current palette, so it
    // follows the system theme.
    QPalette p = Calendar1->palette();
    p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
    Calendar1->setPalette(p);

    OkBtn = new QPushButton(QStringLiteral("&Установить"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Закрыть"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* title = new QHBoxLayout;
    title->addWidget(PrevMonthBtn);
    // The title takes all spare width, which keeps the arrows at the two edges whatever the
    // month's name.
    title->addWidget(TitleLabel, 1);
    title->addWidget(NextMonthBtn);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(title);
    layout->addWidget(Calendar1, 1);
    layout->addLayout(buttons);

    connect(PrevMonthBtn, &QToolButton::clicked, this, [this] { PrevMonthBtnClick(); });
    connect(NextMonthBtn, &QToolButton::clicked, this, [this] { NextMonthBtnClick(); });
    connect(Calendar1, &QCalendarWidget::selectionChanged, this, [this] { Calendar1Change(); });
    // Both buttons just close the dialog with a result code; the selection survives Cancel too, so
    // GetDate alone cannot tell the two apart.
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    platform::centreOnScreen(this);
    // The calendar starts with a day selected before the signal was connected, so the title has to
    // be filled once by hand.
    Calendar1Change();
}

void TBrDateForm::SetDate(const platform::DateTime& date) {
    const QDate d(date.year, date.month, date.day);
    Calendar1->setSelectedDate(d);
    // Turns the view to the month of the new day; this does not alter the selection.
    Calendar1->setCurrentPage(d.year(), d.month());
    Calendar1Change();
}

// Only year, month and day are filled; any time given to SetDate is dropped.
platform::DateTime TBrDateForm::GetDate() const {
    const QDate d = Calendar1->selectedDate();
    platform::DateTime t;
    t.year = d.year();
    t.month = d.month();
    t.day = d.day();
    return t;
}

void TBrDateForm::PrevMonthBtnClick() {
    StepMonths(-1);
}

void TBrDateForm::NextMonthBtnClick() {
    StepMonths(1);
}

void TBrDateForm::StepMonths(int months) {
    // addMonths crosses year ends and shortens the day where the month lacks it: 31 January plus 1
    // gives 28 or 29 February, and stepping back then gives 28 or 29 January, not 31.
    const QDate d = Calendar1->selectedDate().addMonths(months);
    Calendar1->setSelectedDate(d);
    Calendar1->setCurrentPage(d.year(), d.month());
    Calendar1Change();
}

void TBrDateForm::Calendar1Change() {
    // Reads the selected day, not the page on view, so whoever turns the page must move the
    // selection as well.
    const QDate d = Calendar1->selectedDate();
    TitleLabel->setText(platform::qtText(CalendarTitle(d.year(), d.month())));
}

} // namespace info
