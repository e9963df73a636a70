#pragma once
// The download window of the frequency converter and the information block: downloads the
// device's parameter records through the file writer, shows the exchange and the progress.
// The connection window creates it when address 77 or 154 links; closing it (modal result 99)
// ends the program.
#include "link/Com_mek.h"
#include "link/DeviceWindow.h"
#include "link/LinkState.h"
#include "link/O_param.h"
#include "link/O_prot.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace stationlink {

class TRS;

// The link objects the window works with; all outlive the window.
struct BsiLink {
    LinkState& link;
    tCollectionCmd& queue;
    tParam& param;
    TRS& port; // switched between 9600 and 115200 baud on a speed acknowledgement
};

// Where Mek's and Plimo's download windows differ.
struct BsiVariant {
    ProtRules rules;
    QString caption;
    QString dialogCaption;  // the exchange group
    QString requestCaption; // the group of Start, Continue and Stop
    QString stopCaption;
    QString leftLabel, rightLabel; // side labels of the exchange group
    bool eraseAlwaysVisible = false;
    bool guardedSpeedChange = false; // queue the speed change only when not already asked for
    bool centred = false;
    std::filesystem::path folder; // empty: DownloadFolder()
};

BsiVariant MekBsiVariant();
BsiVariant PlimoBsiVariant();

class TFC_BSI : public QWidget, public DeviceWindow, public ProtView {
    Q_OBJECT
public:
    // Registers itself as the link's device window. The download starts when the window is
    // first activated. The owner frees the window; after it closed it stays readable (hidden)
    // with modal result 99.
    explicit TFC_BSI(const BsiLink& link, BsiVariant variant = MekBsiVariant(),
                     QWidget* parent = nullptr);
    ~TFC_BSI() override;

    // DeviceWindow
    WindowKind Kind() const override { return WindowKind::Download; }
    int ModalResult() const override { return modalResult_; }
    void SetAnswerState(std::uint8_t state) override;
    void ShowCommand(std::string_view name) override;
    void ShowError(std::string_view text) override;
    bool ErrorShown() const override;
    void ClearAnswer() override;

    // ProtView
    void ShowFileName(std::string_view path) override;
    void SetProgressMax(std::uint16_t total) override;
    void ShowProgress(std::uint16_t total, std::uint16_t rest) override;
    void SetDownloadButtons(bool start, bool resume, bool stop) override;
    void EnableSaveMesto(bool enabled) override;
    void ShowWriteError(std::string_view text) override;
    void DownloadFinished(bool canContinue) override;

    // Handlers, callable from the connection window and from tests.
    void FormActivate();
    void FormDeactivate() {}
    void bbStartClick();
    void bbReStartClick();
    void bbStopClick();
    void ClrBsiClick();
    void SaveMestoClick();
    void BitBtn3Click();
    // True when the Alt shortcut `key` (a Qt key code) was taken.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void MyApp2Idle();
    void DateTimerTimer();

    std::uint8_t AnswerState() const { return answerState_; }
    std::uint8_t SpeedFlag() const { return speedFlag_; }
    void SetSpeedFlag(std::uint8_t flag) { speedFlag_ = flag; }
    std::uint8_t DeviceAddress() const { return deviceAddress_; }
    TParProt* Writer() const { return writer_.get(); }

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
    QGroupBox* BuildExchangeGroup();
    QGroupBox* BuildProgressGroup();
    QGroupBox* BuildPlaceGroup();
    void QueueSpeedChange();
    void SwitchSpeed();

    BsiLink link_;
    BsiVariant variant_;
    std::unique_ptr<TParProt> writer_;
    QTimer* MyApp2 = nullptr;
    QTimer* DateTimer = nullptr;
    std::uint8_t answerState_ = 0;
    std::uint8_t speedFlag_ = 0;
    std::uint8_t deviceAddress_ = 0;
    int modalResult_ = 0;
    bool started_ = false;
};

} // namespace stationlink
