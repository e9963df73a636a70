#include "main/store/ui/WDekod.h"

#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/StartFailure.h"
#include "platform/error_message.h"
#include "platform/qt/messages.h"
#include "platform/qt/pump.h"
#include "platform/qt/text.h"
#include "platform/qt/window_util.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace info {

QPointer<TWDekod> WDekod;

namespace {

constexpr int kWidth = 680;
constexpr int kRowHeight = 18;
constexpr int kStatusWidth = 400;

QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, kRowHeight);
    return label;
}

// Why a run stopped, in the operator's words where the database gave the reason.
std::string StopReason(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return DescribeDatabaseError(e, Cfg ? Cfg->DataDir : std::string()).text;
    } catch (...) {
        return platform::exceptionMessage(error);
    }
}

QString Now() {
    return QTime::currentTime().toString(QStringLiteral("H:mm:ss"));
}

} // namespace

TWDekod::TWDekod(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint),
      ApplicationEvents1([this](const std::exception& e) { ApplicationEvents1Exception(e); }) {
    setWindowTitle(QStringLiteral("Прием новой информации"));
    LSource = MakeLabel(this, QStringLiteral("Источник:  "), 8, 6, 76);
    LDirIn = MakeLabel(this, QString(), 86, 6, 586);
    LMsg = MakeLabel(this, QString(), 8, 28, 400);
    L1 = MakeLabel(this, QString(), 416, 28, 124);
    L2 = MakeLabel(this, QString(), 548, 28, 124);
    PBarObr = new QProgressBar(this);
    PBarObr->setTextVisible(false);
    BitBtn1 = new QPushButton(QStringLiteral("&Прервать "), this);
    BitBtn1->setToolTip(QStringLiteral("Прервать обработку текущего файла "));
    BtnClose = new QPushButton(QStringLiteral("&Закрыть"), this);
    BtnClose->setToolTip(QStringLiteral("Прервать обработку и закрыть окно"));
    PlaceRows(0);
    BitBtn1->setAutoDefault(false);
    BtnClose->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { BtnCloseClick(); });
    platform::centreOnScreen(this);
}

TWDekod::~TWDekod() = default;

// The window of 680 x 80; `extra` pixels more when the status takes more than one line.
void TWDekod::PlaceRows(int extra) {
    setFixedSize(kWidth, 80 + extra);
    PBarObr->setGeometry(8, 52 + extra, 440, 20);
    BitBtn1->setGeometry(456, 50 + extra, 104, 25);
    BtnClose->setGeometry(568, 50 + extra, 104, 25);
}

// The status that ends a run may name a long path: it then takes the whole width, in as many
// lines as it needs (the times beside it give way), and the window grows to hold them.
void TWDekod::FitStatus() {
    const int whole = kWidth - 16;
    if (LMsg->fontMetrics().horizontalAdvance(LMsg->text()) <= kStatusWidth)
        return;
    L1->hide();
    L2->hide();
    LMsg->setText(platform::wrapText(LMsg->text(), LMsg->fontMetrics(), whole));
    const int height = LMsg->sizeHint().height();
    LMsg->setGeometry(8, 28, whole, height);
    PlaceRows(std::max(0, height - kRowHeight));
}

void TWDekod::ResetLayout() {
    LMsg->setGeometry(8, 28, kStatusWidth, kRowHeight);
    L1->show();
    L2->show();
    PlaceRows(0);
}

int TWDekod::ShowModal(const std::string& folder) {
    InFolder = folder;
    runStarted_ = false;
    closeRequested_ = false;
    importer_.reset();
    ResetLayout();
    LDirIn->clear();
    LMsg->clear();
    L1->clear();
    L2->clear();
    PBarObr->setRange(0, 1);
    PBarObr->setValue(0);
    BtnClose->setText(QStringLiteral("&Закрыть"));
    statusChanged_ = false;
    progress_ = -1;
    return exec();
}

void TWDekod::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QTimer::singleShot(0, this, [this] { ApplicationEvents1Idle(); });
}

void TWDekod::ApplicationEvents1Idle() {
    if (runStarted_)
        return;
    runStarted_ = true;
    running_ = true;
    bool close = false;
    try {
        if (!DM || !DM->IsOpen() || !Cfg)
            throw std::runtime_error("Нет базы данных или описания станции");
        importer_ = std::make_unique<Importer>(*DM, *Cfg, static_cast<ImportView&>(*this));
        importer_->InFolder = InFolder;
        sincePump_.start();
        close = importer_->AssembleData();
    } catch (...) {
        // The run ends here and says why; the window stays open until the operator closes it.
        ShowStatus(StopReason(std::current_exception()), MsgColor::Red);
        Flush();
        platform::handleUncaught(std::current_exception());
    }
    Flush();
    running_ = false;
    if (close || closeRequested_)
        Finish();
}

void TWDekod::BitBtn1Click() {
    if (importer_)
        importer_->StopFile = true;
    closeRequested_ = true;
    if (!running_)
        Finish();
}

void TWDekod::BtnCloseClick() {
    if (importer_) {
        importer_->StopFile = true;
        importer_->StopAll = true;
    }
    closeRequested_ = true;
    if (!running_)
        Finish();
}

void TWDekod::Finish() {
    if (isVisible())
        done(QDialog::Accepted);
}

// A database error is said with its file and reason, as the window's status says it.
void TWDekod::ApplicationEvents1Exception(const std::exception& error) {
    const std::string text = DescribeDatabaseError(error, Cfg ? Cfg->DataDir : std::string()).text;
    platform::messageBox(text, "Warning", platform::MsgButtons::Ok);
}

// The engine reports a status and a progress step for every block; the widgets take the latest
// of them whenever the event loop gets a pass (Pump) and when the run ends.
void TWDekod::ShowStatus(std::string_view text, MsgColor color) {
    status_ = platform::qtText(text);
    statusColor_ = color;
    statusChanged_ = true;
}

void TWDekod::ShowFile(std::string_view caption, int blocks) {
    LDirIn->setText(platform::qtText(caption));
    L1->setText(Now());
    L2->clear();
    PBarObr->setRange(0, std::max(blocks, 1));
    PBarObr->setValue(0);
    progress_ = -1;
}

void TWDekod::ShowProgress(int position) {
    progress_ = position;
}

void TWDekod::ShowProgressFull() {
    progress_ = -1;
    PBarObr->setValue(PBarObr->maximum());
}

void TWDekod::Flush() {
    if (statusChanged_) {
        if (shownColor_ != statusColor_) {
            static constexpr const char* kColors[] = {"black", "blue", "red"};
            LMsg->setStyleSheet(
                QStringLiteral("color: %1").arg(kColors[static_cast<int>(statusColor_)]));
            shownColor_ = statusColor_;
        }
        LMsg->setText(status_);
        if (statusColor_ == MsgColor::Red)
            FitStatus();
        statusChanged_ = false;
    }
    if (progress_ >= 0) {
        PBarObr->setValue(std::min(progress_, PBarObr->maximum()));
        progress_ = -1;
    }
}

void TWDekod::ShowEndTime() {
    L2->setText(Now());
}

void TWDekod::ShowAccepted() {
    BtnClose->setText(QStringLiteral("Закрыть"));
}

// The engine offers a pass of the event loop after every byte; passing it on at most every
// PumpInterval milliseconds keeps the window alive without costing the import its speed. The
// clock itself is read at every 64th offer only.
void TWDekod::Pump() {
    if (++pumpCalls_ % 64 != 0 || sincePump_.elapsed() < PumpInterval)
        return;
    Flush();
    platform::processPendingEvents();
    sincePump_.restart();
}

int OpenWDekod(QWidget* owner, const std::string& folder) {
    if (!WDekod)
        WDekod = new TWDekod(owner);
    return WDekod->ShowModal(folder);
}

} // namespace info
