#pragma once
// The report preview "Предварительный просмотр": one page of the report at a time, paging,
// zoom, saving as text and printing through the print dialog. The pages are counted at the first
// idle moment after a report is shown; until then the tools stay disabled and the window cannot
// be closed.
#include <QDialog>
#include <QPrinter>
#include <QScrollArea>

#include "main/views/ReportModel.h"
#include "main/views/ui/FormPech.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace info {

class ReportPainter;

// The preview control: the current page of a report, white on grey, at a zoom.
class TQRPreview : public QScrollArea {
public:
    explicit TQRPreview(QWidget* parent = nullptr);
    ~TQRPreview() override;

    void SetDocument(std::shared_ptr<ReportDocument> document);
    const std::shared_ptr<ReportDocument>& Document() const { return document_; }
    int PageNumber() const { return page_; }
    // Shows page n (from 1; page 1 at any time, the others once counted).
    void SetPageNumber(int n);
    const ReportPage& Page() const { return current_; }
    // Zoom: per cent of the page's natural size, the whole page, the page's width.
    void SetZoom(int percent);
    void ZoomToFit();
    void ZoomToWidth();
    double Zoom() const { return zoom_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class PageView;
    enum class Fit { None, Page, Width };
    void Apply();

    std::shared_ptr<ReportDocument> document_;
    std::unique_ptr<ReportPainter> painter_;
    ReportPage current_;
    int page_ = 1;
    double zoom_ = 1.0;
    Fit fit_ = Fit::None;
    PageView* view_;
};

class TWPrev : public QDialog, public PrintJob {
    Q_OBJECT
public:
    explicit TWPrev(QWidget* owner = nullptr);
    ~TWPrev() override;

    // ReportPreview: the preview takes the report; buildMessage: the message window shows
    // "Идет формирование отчета" until the pages are counted (the two protocols).
    void ReportPreview(std::shared_ptr<ReportDocument> document, bool buildMessage);

    void ShowPageState();
    void FirstPage();
    void SetReady(bool ready);
    // BtSave is shown for the protocols only.
    void ShowSaveButton(bool shown);
    void ShowBuildMessage();
    void HideBuildMessage();

    void BtFirstClick();
    void BtPrevClick();
    void BtNextClick();
    void BtLastClick();
    void ToolButton1Click();
    void ToolButton6Click();
    void ToolButton2Click();
    void BtSaveClick();
    void BtPrnClick();
    void BtExitClick();
    void NPageChange();
    void ApplicationEvents1Idle();

    // PrintJob: the previewed report on the current printer, and the printer's set-up.
    void Print() override;
    void PrinterSetup() override;

    bool PagesCounted = false;
    std::string SaveFolder;
    QPrinter& Printer() { return printer_; }

    // Dialogs that tests replace: the save dialog of the text file (initial folder in, the chosen
    // file out, nothing when cancelled), the printer set-up (true when accepted), and the file of
    // a print to a file (initial folder and suggested name in), asked at each print.
    std::function<std::optional<std::filesystem::path>(QWidget*, const std::string&)> SaveDialog;
    std::function<bool(QPrinter&, QWidget*)> PrinterSetupDialog;
    std::function<std::optional<std::filesystem::path>(QWidget*, const std::string&,
                                                       const std::string&)>
        PdfDialog;
    // The print dialog; Info's own when null.
    QPointer<TFormPech> PrintDialog;

    TQRPreview* Prev;
    QToolBar* WTool;
    QToolButton *ToolButton1, *ToolButton6, *ToolButton2, *BtFirst, *BtPrev, *BtNext, *BtLast,
        *BtSave, *BtPrn, *BtExit;
    QStatusBar* SBar;
    std::array<QLabel*, 3> Panels{};
    QLineEdit* NPage;

protected:
    void keyPressEvent(QKeyEvent* event) override; // FormKeyDown
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery, FormClose

private:
    void BuildToolBar();
    void FormClose();
    int LastPage() const;
    void GoTo(int page);
    TFormPech& Dialog();
    // Prints to a PDF file by a new file renamed over that name.
    bool PrintToFile(ReportDocument& document, const std::filesystem::path& target);

    QPrinter printer_{QPrinter::HighResolution};
    QAction* saveAction_ = nullptr; // BtSave's place on the tool bar
    QPointer<TFormPech> ownDialog_;
    bool messageShown_ = false;
};

} // namespace info
