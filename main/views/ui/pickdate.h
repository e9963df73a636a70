#pragma once
// The date pop-up "Выбор даты": a month calendar with its own month title and steps, used by
// the per-well window to pick the first or last day of its period.
// Qt first: moc cannot parse the standard headers that come before it otherwise.
#include <QDialog>

#include "platform/datetime.h"

class QCalendarWidget;
class QLabel;
class QPushButton;
class QToolButton;

namespace info {

class TBrDateForm : public QDialog {
    Q_OBJECT
public:
    explicit TBrDateForm(QWidget* owner = nullptr);

    void SetDate(const platform::DateTime& date);
    platform::DateTime GetDate() const; // the calendar's day at 00:00

    void PrevMonthBtnClick();
    void NextMonthBtnClick();
    void Calendar1Change();

    QLabel* TitleLabel;
    QToolButton* PrevMonthBtn;
    QToolButton* NextMonthBtn;
    QCalendarWidget* Calendar1;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

private:
    void StepMonths(int months);
};

} // namespace info
