/*
 * Runs a modal dialog for one print job at a time. Run lends the job to the button handlers while
 * exec lasts, and each handler ends the dialog with the code that Run returns: cancel after
 * printing or cancelling, kPrintAgain after the printer set-up.
 */
#include "main/views/ui/FormPech.h"

#include "platform/qt/messages.h"

#include <QGridLayout>
#include <QPushButton>

namespace info {

QPointer<TFormPech> FormPech;

TFormPech::TFormPech(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("FormPech"));
    setWindowTitle(QStringLiteral("Печать"));
    setFixedSize(250, 100);
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // No button becomes the dialog's default merely by having the focus.
        b->setAutoDefault(false);
        return b;
    };
    BitBtnNastr = button("BitBtnNastr", "Настройка печати");
    BitBtnOk = button("BitBtnOk", "Печать");
    BitBtnOtm = button("BitBtnOtm", "Отмена");
    // The three captions do not fit one row of 250 pixels: the set-up button goes above.
    auto* grid = new QGridLayout(this);
    grid->addWidget(BitBtnNastr, 0, 0, 1, 2);
    grid->addWidget(BitBtnOk, 1, 0);
    grid->addWidget(BitBtnOtm, 1, 1);
    connect(BitBtnOk, &QPushButton::clicked, this, [this] { BitBtnOkClick(); });
    connect(BitBtnOtm, &QPushButton::clicked, this, [this] { BitBtnOtmClick(); });
    connect(BitBtnNastr, &QPushButton::clicked, this, [this] { BitBtnNastrClick(); });
}

int TFormPech::Run(PrintJob& job) {
    job_ = &job;
    const int result = exec();
    // The job is only borrowed, so a handler called outside Run finds null.
    job_ = nullptr;
    return result;
}

// The dialog closes first (cancel), then the report goes to the printer.
void TFormPech::BitBtnOkClick() {
    // Print uses this copy and still finishes before Run returns, because exec cannot return until
    // the handler does.
    PrintJob* job = job_;
    done(platform::mrCancel);
    if (job)
        job->Print();
}

void TFormPech::BitBtnOtmClick() {
    done(platform::mrCancel);
}

void TFormPech::BitBtnNastrClick() {
    // Hiding already tells the modal loop to end, but exec reads the result after this handler
    // returns, so the code given to done below is the one Run gets.
    hide();
    if (job_)
        job_->PrinterSetup();
    done(kPrintAgain);
}

} // namespace info
