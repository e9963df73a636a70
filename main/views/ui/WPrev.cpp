/*
 * Shows a report page by page and runs its saving, printing and closing. ReportPreview installs
 * the document, shows page 1 and queues ApplicationEvents1Idle, where the pages are counted and
 * the toolbar is enabled while PagesCounted is still false. Buttons and keys change the page
 * through GoTo, which keeps the preview, the button states and the status text in step. The set-up
 * dialog and printing share printer_, so settings made in one apply in the other. Closing is
 * refused until the pages are counted, and then releases the document.
 */
#include "main/views/ui/WPrev.h"

#include "main/views/ProtocolReports.h"
#include "main/views/ui/FmMessage.h"
#include "main/views/ui/ReportPainter.h"
#include "main/views/ui/SaveDialog.h"
#include "platform/file.h"
#include "platform/qt/messages.h"
#include "platform/qt/text.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <cmath>

namespace info {

// ---- the preview control

class TQRPreview::PageView : public QWidget {
public:
    // Holds no page state of its own: it paints from the preview's painter_, zoom_ and current_,
    // so after changing one of these the preview has to call update() on it.
    explicit PageView(TQRPreview* owner) : QWidget(owner), owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QCPPainter p(this);
        p.fillRect(rect(), Qt::white);
        // Without a document the sheet stays blank white.
        if (!owner_->painter_)
            return;
        p.setRenderHint(QPainter::TextAntialiasing);
        // The scale lets the report be painted in page units at any zoom; Apply sizes the widget
        // by the same factor.
        p.scale(owner_->zoom_, owner_->zoom_);
        owner_->painter_->Paint(p, owner_->current_);
    }

private:
    TQRPreview* owner_;
};

TQRPreview::TQRPreview(QWidget* parent) : QScrollArea(parent), view_(new PageView(this)) {
    setObjectName(QStringLiteral("Prev"));
    setBackgroundRole(QPalette::Dark);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // With no focus here, the arrow and page keys reach TWPrev::keyPressEvent instead of scrolling
    // the area.
    setFocusPolicy(Qt::NoFocus);
    setWidget(view_);
    Apply();
}

TQRPreview::~TQRPreview() = default;

// Accepts null, which empties the preview. The painter holds a share of the document too, so both
// are replaced together. The zoom or fit mode carries over to the new document.
void TQRPreview::SetDocument(std::shared_ptr<ReportDocument> document) {
    document_ = std::move(document);
    painter_ = document_ ? std::make_unique<ReportPainter>(document_) : nullptr;
    page_ = 1;
    current_ = document_ ? document_->Layout().Page(1) : ReportPage{};
    Apply();
}

void TQRPreview::SetPageNumber(int n) {
    // A page out of range is ignored and the current one stays. Page 1 is accepted without asking
    // PageCount, so it can be shown before the pages are counted.
    if (!document_ || n < 1 || (n > 1 && n > document_->Layout().PageCount()))
        return;
    page_ = n;
    current_ = document_->Layout().Page(n);
    view_->update();
}

void TQRPreview::SetZoom(int percent) {
    // A fixed percentage ends the fit mode; otherwise the next resize would overwrite it.
    fit_ = Fit::None;
    zoom_ = percent / 100.0;
    Apply();
}

void TQRPreview::ZoomToFit() {
    fit_ = Fit::Page;
    Apply();
}

void TQRPreview::ZoomToWidth() {
    fit_ = Fit::Width;
    Apply();
}

void TQRPreview::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (fit_ != Fit::None)
        Apply();
}

// Recomputes the zoom for the current fit mode and resizes the sheet. It has to run after a change
// of document, zoom, fit mode or window size.
void TQRPreview::Apply() {
    const PageGeometry g = document_ ? document_->Definition().page : PageGeometry::A4(true);
    // maximumViewportSize leaves scroll bars out of account, so a bar that appears or goes does
    // not change the fit and set off another round.
    const QSize room = maximumViewportSize() - QSize(8, 8);
    // The smaller ratio keeps the whole page in view: 1000 by 700 units in a room of 500 by 280
    // pixels give 0.5 and 0.4, so the zoom is 0.4.
    if (fit_ == Fit::Page)
        zoom_ = std::min(room.width() / g.width, room.height() / g.height);
    else if (fit_ == Fit::Width)
        zoom_ = (room.width() - verticalScrollBar()->sizeHint().width()) / g.width;
    // A very small window can make the room negative (a viewport 0 wide gives -8), and the floor
    // keeps the zoom positive.
    zoom_ = std::max(zoom_, 0.05);
    view_->resize(static_cast<int>(std::lround(g.width * zoom_)),
                  static_cast<int>(std::lround(g.height * zoom_)));
    view_->update();
}

// ---- the preview window

TWPrev::TWPrev(QWidget* owner) : QDialog(owner, Qt::Window) {
    setObjectName(QStringLiteral("WPrev"));
    setWindowTitle(QStringLiteral("Предварительный просмотр"));
    // The dialogs are kept as replaceable callables, and the save and print code reaches them only
    // through these members.
    SaveDialog = [](QWidget* parent, const std::string& folder) {
        return ShowSaveDialog(parent, kTextSaveDialog, folder, "");
    };
    PdfDialog = [](QWidget* parent, const std::string& folder, const std::string& name) {
        return ShowSaveDialog(parent, kPdfSaveDialog, folder, name);
    };
    PrinterSetupDialog = [](QPrinter& printer, QWidget* parent) {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Настройка печати"));
        return dialog.exec() == QDialog::Accepted;
    };
    // Where no printer exists, printing writes a PDF file.
    if (QPrinterInfo::defaultPrinter().isNull())
        printer_.setOutputFormat(QPrinter::PdfFormat);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Creates WTool, so it has to come before the toolbar is added to the layout.
    BuildToolBar();
    Prev = new TQRPreview(this);
    SBar = new QStatusBar(this);
    SBar->setObjectName(QStringLiteral("SBar"));
    SBar->setSizeGripEnabled(false);
    const char* texts[3] = {"Текущая страница: ", "Идет подсчет страниц", " "};
    for (int i = 0; i < 3; ++i) {
        Panels[static_cast<std::size_t>(i)] = new QLabel(QString::fromUtf8(texts[i]), SBar);
        Panels[static_cast<std::size_t>(i)]->setMinimumWidth(180);
        SBar->addWidget(Panels[static_cast<std::size_t>(i)], i == 2 ? 1 : 0);
    }
    NPage = new QLineEdit(this);
    NPage->setObjectName(QStringLiteral("NPage"));
    // Up to four digits, none of them required, so the field may also be empty.
    NPage->setInputMask(QStringLiteral("0000"));
    NPage->hide();
    connect(NPage, &QLineEdit::textChanged, this, [this] { NPageChange(); });
    layout->addWidget(WTool);
    layout->addWidget(Prev, 1);
    layout->addWidget(SBar);
    Prev->SetZoom(100);
    resize(1000, 700);
}

TWPrev::~TWPrev() = default;

void TWPrev::BuildToolBar() {
    WTool = new QToolBar(QStringLiteral("Предварительный просмотр"), this);
    WTool->setObjectName(QStringLiteral("WTool"));
    WTool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto button = [&](const char* name, const char* hint, const char* caption,
                      QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(WTool);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromUtf8(hint));
        b->setText(QString::fromUtf8(caption));
        b->setIcon(style()->standardIcon(icon));
        b->setToolButtonStyle(*caption ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        // A button that took the focus would receive key presses meant for the window.
        b->setFocusPolicy(Qt::NoFocus);
        // Buttons start disabled: SetReady enables the general ones, and ShowPageState the four
        // for moving between pages.
        b->setEnabled(false);
        // A widget in a toolbar is shown or hidden through the action addWidget returns, so that
        // action is stored with the button; saveAction_ is read from it below.
        b->setProperty("place", QVariant::fromValue(WTool->addWidget(b)));
        return b;
    };
    ToolButton1 = button("ToolButton1", "Страница целиком", "", QStyle::SP_TitleBarNormalButton);
    ToolButton6 =
        button("ToolButton6", "Масштаб протокола 100%", "", QStyle::SP_FileDialogContentsView);
    ToolButton2 = button("ToolButton2", "По ширине страницы", "", QStyle::SP_TitleBarMaxButton);
    WTool->addSeparator();
    BtFirst = button("BtFirst", "Переход к первой странице ", "", QStyle::SP_MediaSkipBackward);
    BtPrev = button("BtPrev", "Переход к предыдущей странице", "", QStyle::SP_MediaSeekBackward);
    BtNext =
        button("BtNext", "Переход к следующей странице", "Следующая", QStyle::SP_MediaSeekForward);
    BtLast =
        button("BtLast", "Переход на последнюю страницу", "Последняя", QStyle::SP_MediaSkipForward);
    WTool->addSeparator();
    BtSave = button("BtSave", "Сохранить отчет в текстовом файле", "", QStyle::SP_DialogSaveButton);
    BtPrn = button("BtPrn", "Настройка печати протокола", "Настройка печати", QStyle::SP_FileIcon);
    BtExit = button("BtExit", "Закрыть окно просмотра протокола", "Закрыть",
                    QStyle::SP_DialogCloseButton);
    saveAction_ = BtSave->property("place").value<QAction*>();
    WTool->setEnabled(false);

    connect(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(); });
    connect(ToolButton6, &QToolButton::clicked, this, [this] { ToolButton6Click(); });
    connect(ToolButton2, &QToolButton::clicked, this, [this] { ToolButton2Click(); });
    connect(BtFirst, &QToolButton::clicked, this, [this] { BtFirstClick(); });
    connect(BtPrev, &QToolButton::clicked, this, [this] { BtPrevClick(); });
    connect(BtNext, &QToolButton::clicked, this, [this] { BtNextClick(); });
    connect(BtLast, &QToolButton::clicked, this, [this] { BtLastClick(); });
    connect(BtSave, &QToolButton::clicked, this, [this] { BtSaveClick(); });
    connect(BtPrn, &QToolButton::clicked, this, [this] { BtPrnClick(); });
    connect(BtExit, &QToolButton::clicked, this, [this] { BtExitClick(); });
}

// The document must not be null, as its definition and title are read here. They are read before
// the pointer is moved into Prev.
void TWPrev::ReportPreview(std::shared_ptr<ReportDocument> document, bool buildMessage) {
    if (buildMessage)
        ShowBuildMessage();
    printer_.setPageOrientation(document->Definition().page.landscape ? QPageLayout::Landscape
                                                                      : QPageLayout::Portrait);
    printer_.setPageSize(QPageSize(QPageSize::A4));
    setWindowTitle(QStringLiteral("Отчёт :: ") + platform::qtText(document->Title()));
    Prev->SetDocument(std::move(document));
    // Until the pages are counted LastPage answers 1, so for now this leaves all four page buttons
    // disabled.
    FirstPage();
    // Page 1 is on the screen before the pages are counted.
    if (Prev->isVisible())
        Prev->widget()->repaint();
    // The zero delay lets control return to the event loop before the counting starts. With this
    // window as context, the call is dropped if the window is deleted first.
    QTimer::singleShot(0, this, [this] { ApplicationEvents1Idle(); });
}

void TWPrev::ApplicationEvents1Idle() {
    if (PagesCounted || !Prev->Document())
        return;
    SetReady(true);
    // Set after the counting, so closeEvent goes on refusing for as long as it runs.
    PagesCounted = true;
}

void TWPrev::SetReady(bool ready) {
    if (ready) {
        HideBuildMessage();
        // The count comes before ShowPageState below, which needs it to decide whether there is a
        // next page.
        const int pages = Prev->Document() ? Prev->Document()->Layout().CountPages() : 0;
        Panels[1]->setText(QStringLiteral("Всего страниц: ") + QString::number(pages));
    } else {
        Panels[1]->setText(QStringLiteral("Идет подсчет страниц"));
    }
    // The page buttons are left out: disabling WTool disables them as its children, and
    // ShowPageState sets them when ready.
    for (QWidget* w : std::initializer_list<QWidget*>{WTool, BtSave, BtPrn, BtExit, ToolButton1,
                                                      ToolButton6, ToolButton2})
        w->setEnabled(ready);
    if (ready)
        ShowPageState();
}

void TWPrev::ShowSaveButton(bool shown) {
    saveAction_->setVisible(shown);
}

void TWPrev::ShowBuildMessage() {
    if (!fmMessage)
        return;
    fmMessage->SetCaption("");
    fmMessage->SetText("Идет формирование отчета");
    fmMessage->show();
    fmMessage->Refresh();
    // Remembers that this window opened the shared message, so that HideBuildMessage does not
    // close one shown by other code.
    messageShown_ = true;
}

void TWPrev::HideBuildMessage() {
    if (messageShown_ && fmMessage)
        fmMessage->close();
    messageShown_ = false;
}

// Gives 1 without a document or before the count, which keeps the user from moving past page 1 too
// early.
int TWPrev::LastPage() const {
    const ReportDocument* d = Prev->Document().get();
    return d && d->Layout().Counted() ? d->Layout().PageCount() : 1;
}

void TWPrev::ShowPageState() {
    const int page = Prev->PageNumber();
    Panels[0]->setText(QStringLiteral("Текущая страница: ") + QString::number(page));
    BtFirst->setEnabled(page != 1);
    BtPrev->setEnabled(page != 1);
    BtNext->setEnabled(page != LastPage());
    BtLast->setEnabled(page != LastPage());
    // Triggers NPageChange through textChanged; the number already equals the current page, so it
    // stops there.
    NPage->setText(QString::number(page));
}

// The state is read back from Prev, so a refused page number leaves the display on the page really
// shown.
void TWPrev::GoTo(int page) {
    Prev->SetPageNumber(page);
    ShowPageState();
}

void TWPrev::FirstPage() {
    BtFirstClick();
}
void TWPrev::BtFirstClick() {
    GoTo(1);
}
void TWPrev::BtPrevClick() {
    GoTo(Prev->PageNumber() - 1);
}
void TWPrev::BtNextClick() {
    GoTo(Prev->PageNumber() + 1);
}
void TWPrev::BtLastClick() {
    GoTo(LastPage());
}
void TWPrev::ToolButton1Click() {
    Prev->ZoomToFit();
}
void TWPrev::ToolButton6Click() {
    Prev->SetZoom(100);
}
void TWPrev::ToolButton2Click() {
    Prev->ZoomToWidth();
}

void TWPrev::NPageChange() {
    bool ok = false;
    const int page = NPage->text().toInt(&ok);
    // Empty text does not convert and leaves the page alone.
    if (ok && page != Prev->PageNumber())
        Prev->SetPageNumber(page);
}

void TWPrev::keyPressEvent(QKeyEvent* event) {
    // A key acts only where its button would: End does nothing before the count or on the last
    // page.
    auto press = [](QToolButton* b, auto handler) {
        if (b->isEnabled())
            handler();
    };
    switch (event->key()) {
    case Qt::Key_PageUp:
        press(BtPrev, [this] { BtPrevClick(); });
        break;
    case Qt::Key_PageDown:
        press(BtNext, [this] { BtNextClick(); });
        break;
    case Qt::Key_End:
        press(BtLast, [this] { BtLastClick(); });
        break;
    case Qt::Key_Home:
        press(BtFirst, [this] { BtFirstClick(); });
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        QScrollBar* bar = Prev->verticalScrollBar();
        // The scroll bar clamps the value, so steps of 10 past either end are harmless.
        bar->setValue(bar->value() + (event->key() == Qt::Key_Up ? -10 : 10));
        break;
    }
    case Qt::Key_Escape:
        // Handled here without effect, because QDialog's own handler would reject the dialog.
        break; // the window closes through its button only
    default:
        QDialog::keyPressEvent(event);
    }
}

// ---- save, print, close

void TWPrev::BtSaveClick() {
    // A borrowed pointer: Prev has to keep this document while the dialogs below are open.
    ReportDocument* document = Prev->Document().get();
    if (!document)
        return;
    const std::optional<std::filesystem::path> file = SaveDialog(this, SaveFolder);
    if (!file)
        return;
    // An empty string means success; otherwise it is the text shown to the user.
    if (const std::string error = SaveReportText(*document, *file); !error.empty()) {
        platform::showErrorBox(error);
        return;
    }
    platform::messageBox("Отчёт сохранён", "", platform::MsgButtons::Ok);
}

// A dialog set for this window comes first, then the shared FormPech, and last one of its own,
// created on first need, owned by the window and reused later.
TFormPech& TWPrev::Dialog() {
    if (PrintDialog)
        return *PrintDialog;
    if (FormPech)
        return *FormPech;
    if (!ownDialog_)
        ownDialog_ = new TFormPech(this);
    return *ownDialog_;
}

void TWPrev::BtPrnClick() {
    TFormPech& dialog = Dialog();
    // Only kPrintAgain brings the dialog up again, and just once, since the result of the second
    // run is not looked at.
    if (dialog.Run(*this) == kPrintAgain)
        dialog.Run(*this);
}

void TWPrev::Print() {
    ReportDocument* document = Prev->Document().get();
    if (!document)
        return;
    // A print to a file asks for the file each time, whether no printer exists or the set-up
    // chose a file: never a name the printer kept from before.
    std::optional<std::filesystem::path> file;
    if (printer_.outputFormat() == QPrinter::PdfFormat) {
        file = PdfDialog(this, SaveFolder, ReportFileName(document->Definition(), ".pdf"));
        if (!file)
            return;
    }
    // A file is set only for PDF output, so its presence selects the path; cancelling the file
    // dialog has already returned without a message.
    const bool printed = file ? PrintToFile(*document, *file) : PrintReport(*document, printer_);
    if (!printed)
        platform::showErrorBox("Не удалось напечатать отчёт" +
                               (file ? " в файл " + file->string() : std::string()));
}

bool TWPrev::PrintToFile(ReportDocument& document, const std::filesystem::path& target) {
    // The printer writes a file by its name, through a link there: it writes a new file beside
    // the chosen name instead, which then replaces whatever the name held.
    platform::ReplacingFile file;
    // Fails before the printer's settings are touched, so there is nothing to restore.
    if (!file.open(target))
        return false;
    const QString setUp = printer_.outputFileName();
    printer_.setOutputFileName(QString::fromStdString(file.newFileName().string()));
    const bool printed = PrintReport(document, printer_);
    // The set-up's own name goes back; an empty one switches to a printer where one exists, so
    // the file format is set back as well.
    printer_.setOutputFileName(setUp);
    printer_.setOutputFormat(QPrinter::PdfFormat);
    // After a failed print commit() is skipped, so the new file does not take the chosen name.
    return printed && file.commit();
}

void TWPrev::PrinterSetup() {
    // The answer is not needed: the dialog works on printer_ directly, and the next print uses
    // whatever it holds.
    PrinterSetupDialog(printer_, this);
}

void TWPrev::BtExitClick() {
    // Blocks further clicks on the toolbar while the window closes.
    WTool->setEnabled(false);
    close();
}

void TWPrev::closeEvent(QCloseEvent* event) {
    if (!PagesCounted) {
        event->ignore();
        return;
    }
    FormClose();
    QDialog::closeEvent(event);
}

// The controls are disabled before the document goes, so no button can ask for a page or a print
// without one. SetDocument(nullptr) drops both the preview's and the painter's share of it.
void TWPrev::FormClose() {
    SetReady(false);
    Prev->SetDocument(nullptr);
    Panels[0]->setText(QStringLiteral("Текущая страница: "));
}

} // namespace info
