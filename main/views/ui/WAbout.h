#pragma once
// The about box, which also serves as the start-up splash.
#include <QDialog>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace info {

class TWAbout : public QDialog {
    Q_OBJECT
public:
    explicit TWAbout(QWidget* owner = nullptr);

    // Splash look: close button hidden, wait line shown, short picture.
    void ShowAsSplash();
    // About-box look: wait line hidden, close button enabled, full picture.
    void SetAboutLook();

    QLabel* LabelVersion;
    QLabel* L0;
    QPlainTextEdit* Memo1;
    QPushButton* BtClose;
    QLabel* Image1;
    QLabel* Image2;
};

extern QPointer<TWAbout> WAbout;

} // namespace info
