#pragma once
// The download window of the frequency converter and the information block: shows the exchange
// and the progress of the download that its core runs, and forwards the operator's commands.
// The connection window creates it when address 77 or 154 links; closing it (modal result 99)
// ends the program.
#include "link/Download.h"
#include "link/LinkProgram.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <string_view>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace stationlink {

class DownloadProgressGroup;

class TFC_BSI : public QWidget, public DownloadView {
    Q_OBJECT
public:
    // The core registers itself as the link's device window. The download starts when the
    // window is first activated. The owner frees the window; after it closed it stays readable
    // (hidden) with modal result 99.
    explicit TFC_BSI(const BsiLink& link, BsiVariant variant = MekBsiVariant(),
                     QWidget* parent = nullptr);
    ~TFC_BSI() override;

    // ProtView
    void ShowFileName(std::string_view path) override;
    void SetProgressMax(std::uint16_t total) override;
    void ShowProgress(std::uint16_t total, std::uint16_t rest) override;
    void SetDownloadButtons(bool start, bool resume, bool stop) override;
    void EnableSaveMesto(bool enabled) override;
    void ShowWriteError(std::string_view text) override;
    void DownloadFinished(bool canContinue) override;

    // DownloadView
    void ShowCommand(std::string_view name) override;
    void ShowAnswer(std::string_view text) override;
    void MarkAnswer() override;
    void ClearAnswer() override;
    void ShowError(std::string_view text) override;
    bool ErrorShown() const override;
    void WantIdle() override;
    void AnswerConsumed() override { emit answerConsumed(); }
    void Beep() override;

    // Handlers, callable from the connection window and from tests.
    void FormActivate();
    void FormDeactivate() {}
    void bbStartClick() { core_.Start(); }
    void bbReStartClick() { core_.Continue(); }
    void bbStopClick() { core_.Stop(); }
    void ClrBsiClick() { core_.Erase(); }
    void SaveMestoClick();
    void BitBtn3Click();
    // True when the Alt shortcut `key` (a Qt key code) was taken.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void MyApp2Idle();
    void DateTimerTimer();

    DownloadWindowCore& Core() { return core_; }
    int ModalResult() const { return core_.ModalResult(); }
    std::uint8_t AnswerState() const { return core_.AnswerState(); }
    std::uint8_t SpeedFlag() const { return core_.Job().SpeedFlag(); }
    void SetSpeedFlag(std::uint8_t flag) { core_.Job().SetSpeedFlag(flag); }
    std::uint8_t DeviceAddress() const { return core_.DeviceAddress(); }
    TParProt* Writer() const { return core_.Job().Writer(); }

    // The controls, for the connection window and tests.
    QLabel* RestBuf = nullptr;
    QLabel* ProcessPanel = nullptr;
    QLabel* OutFPanel = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* bbStart = nullptr;
    QPushButton* bbReStart = nullptr;
    QPushButton* bbStop = nullptr;
    QLabel* OutPanel = nullptr;
    QLabel* InPanel = nullptr;
    QLabel* ErrPanel = nullptr;
    QLineEdit* EditDate = nullptr;
    QLineEdit* EditTime = nullptr;
    QPushButton* ClrBsi = nullptr;
    QLineEdit* Mesto = nullptr;
    QLineEdit* Kust = nullptr;
    QLineEdit* Skv = nullptr;
    QPushButton* SaveMesto = nullptr;
    QPushButton* BitBtn3 = nullptr;

signals:
    // The idle handler consumed an answer (after a stored block the link state is 1 again).
    void answerConsumed();
    // The window closed itself with this modal result.
    void closedWith(int modalResult);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildForm();
    void SetPanelText(QLabel* panel, const QString& text);
    // The window grows to hold every text whole.
    void FitTexts();
    QGroupBox* BuildExchangeGroup();
    QGroupBox* BuildProgressGroup();
    QGroupBox* BuildPlaceGroup();

    BsiVariant variant_;
    DownloadProgressGroup* progress_ = nullptr;
    QTimer* MyApp2 = nullptr;
    QTimer* DateTimer = nullptr;
    DownloadWindowCore core_;
};

} // namespace stationlink
