#pragma once
// The print dialog "Печать" of the report preview: print the previewed report, set the printer
// up (the dialog then ends with 8 and its caller shows it once more), or cancel.
#include <QDialog>
#include <QPointer>

class QPushButton;

namespace info {

// What the dialog acts on: the print job of the previewed report.
class PrintJob {
public:
    virtual ~PrintJob() = default;
    virtual void Print() = 0;
    virtual void PrinterSetup() = 0;
};

// The result with which the dialog asks its caller to show it once more.
inline constexpr int kPrintAgain = 8;

class TFormPech : public QDialog {
    Q_OBJECT
public:
    explicit TFormPech(QWidget* owner = nullptr);

    // Shows the dialog modally for the job; its modal result.
    int Run(PrintJob& job);

    void BitBtnOkClick();
    void BitBtnOtmClick();
    void BitBtnNastrClick();

    QPushButton *BitBtnNastr, *BitBtnOk, *BitBtnOtm;

public slots:
    // Escape is "Отмена".
    void reject() override { BitBtnOtmClick(); }

private:
    PrintJob* job_ = nullptr;
};

// Created with Info's other windows at start; null where nothing made it.
extern QPointer<TFormPech> FormPech;

} // namespace info
