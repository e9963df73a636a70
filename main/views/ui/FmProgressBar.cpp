/*
 * Shows a line of text over a bar whose range starts as 0 to 100. StepBy and Reset both go through
 * SetPosition, which clamps the value and pumps pending events so that the window repaints during
 * long work. The stored step is only kept for GetStep: StepBy moves by the amount its caller
 * passes.
 */
#include "main/views/ui/FmProgressBar.h"

#include "platform/qt/pump.h"
#include "platform/qt/text.h"
#include "platform/qt/window_util.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace info {

QPointer<TfmProgressBar> fmProgressBar;

TfmProgressBar::TfmProgressBar(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint) {
    setFixedSize(363, 53);
    Label = new QLabel(QStringLiteral("Идет загрузка данных"), this);
    Label->setGeometry(8, 4, 347, 18);
    Label->setAlignment(Qt::AlignCenter);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setGeometry(8, 26, 347, 18);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    platform::centreOnScreen(this);
}

void TfmProgressBar::SetText(std::string_view text) {
    Label->setText(platform::qtText(text));
}

void TfmProgressBar::SetMin(int value) {
    ProgressBar->setMinimum(value);
}
void TfmProgressBar::SetMax(int value) {
    ProgressBar->setMaximum(value);
}
void TfmProgressBar::SetStep(int value) {
    step_ = value;
}
int TfmProgressBar::GetMax() const {
    return ProgressBar->maximum();
}

// QProgressBar ignores a value outside its range; the position is clamped so that steps
// beyond the maximum leave the bar full.
void TfmProgressBar::SetPosition(int n) {
    ProgressBar->setValue(std::clamp(n, ProgressBar->minimum(), ProgressBar->maximum()));
    platform::processPendingEvents();
}

// The sum is formed in 64 bits because value plus n could overflow an int. With the range 0 to
// 100, value 95 and n 10 the sum 105 becomes 100.
void TfmProgressBar::StepBy(int n) {
    const long long next = static_cast<long long>(ProgressBar->value()) + n;
    SetPosition(static_cast<int>(
        std::clamp<long long>(next, ProgressBar->minimum(), ProgressBar->maximum())));
}

// Zero is clamped too, so a range starting above 0 resets to its minimum.
void TfmProgressBar::Reset() {
    SetPosition(0);
}

} // namespace info
