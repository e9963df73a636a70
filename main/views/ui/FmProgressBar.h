#pragma once
// The progress window of long loads and exports.
#include <QDialog>
#include <QPointer>

#include <string_view>

class QLabel;
class QProgressBar;

namespace info {

class TfmProgressBar : public QDialog {
    Q_OBJECT
public:
    explicit TfmProgressBar(QWidget* owner = nullptr);

    void SetText(std::string_view text);
    void SetMin(int value);
    void SetMax(int value);
    void SetStep(int value);
    int GetMax() const;
    int GetStep() const { return step_; }
    // The last three keep the position within the range and let the window repaint.
    void StepBy(int n);
    void SetPosition(int n);
    void Reset();

    QLabel* Label;
    QProgressBar* ProgressBar;

private:
    int step_ = 10;
};

extern QPointer<TfmProgressBar> fmProgressBar;

} // namespace info
