#pragma once
// The password prompt: closes on Enter or Escape and answers Yes only for the expected text.
#include <QDialog>
#include <QPointer>

#include <string>

class QLineEdit;

namespace info {

class TWPsw : public QDialog {
    Q_OBJECT
public:
    explicit TWPsw(QWidget* owner = nullptr);

    // Enter (13) or Escape (27) closes the form.
    void EPswKeyDown(int key);
    // The modal result of closing: Yes when the typed text equals ExpectedText exactly.
    int FormClose() const;
    void done(int result) override;

    QLineEdit* EPsw;
    // Set by the caller before each showing (the caller also clears EPsw).
    std::string ExpectedText;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern QPointer<TWPsw> WPsw;

} // namespace info
