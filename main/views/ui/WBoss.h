#pragma once
// Editor of the organisation name: the first row of dboss, saved by the data module at exit.
#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;

namespace info {

class TDM;

class TWBoss : public QDialog {
    Q_OBJECT
public:
    // Edits the organisation row of `dm` in place (no data module: nothing to edit).
    explicit TWBoss(TDM* dm, QWidget* owner = nullptr);

    void BitBtn2Click();

    QLineEdit* DBEdit1;
    QPushButton* BitBtn2;

private:
    TDM* dm_;
};

extern QPointer<TWBoss> WBoss;

} // namespace info
