/*
 * Edits one name held by the data module and passes on each change as it is typed. There is
 * nothing to confirm or cancel: the button merely closes the window, and closing it by the title
 * bar keeps the typed text just the same.
 */
#include "main/views/ui/WBoss.h"

#include "main/store/O_dm.h"
#include "platform/qt/window_util.h"

#include <QLineEdit>
#include <QPushButton>

namespace info {

QPointer<TWBoss> WBoss;

namespace {
// Counted in UTF-16 units; 100 Cyrillic letters reach the data module as 200 bytes of UTF-8.
constexpr int kNameLength = 100;
}

TWBoss::TWBoss(TDM* dm, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      dm_(dm) {
    setWindowTitle(QStringLiteral("Наименование организации"));
    setFixedSize(420, 84);
    DBEdit1 = new QLineEdit(this);
    DBEdit1->setGeometry(12, 12, 396, 24);
    DBEdit1->setMaxLength(kNameLength);
    BitBtn2 = new QPushButton(QStringLiteral("Запомнить"), this);
    BitBtn2->setGeometry(308, 46, 100, 28);
    // setText does not emit textEdited, so filling the field writes nothing back to the data
    // module.
    if (dm_)
        DBEdit1->setText(QString::fromStdString(dm_->BossName()));
    DBEdit1->setEnabled(dm_ != nullptr);
    // A data-aware edit: every change goes into the record at once.
    connect(DBEdit1, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (dm_)
            dm_->SetBossName(text.toStdString());
    });
    connect(BitBtn2, &QPushButton::clicked, this, &TWBoss::BitBtn2Click);
    platform::centreOnScreen(this);
}

void TWBoss::BitBtn2Click() {
    close();
}

} // namespace info
