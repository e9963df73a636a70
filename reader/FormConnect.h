#pragma once
// Plimo's connection window: the link's connection window with Plimo's rules (the information
// block alone, a 1000 ms poll period, Plimo's dictionary and answer checks), the port library
// linked in, and the download window as the only device window.
#include "link/Com_mek.h"
#include "link/Connect.h"
#include "link/LinkState.h"
#include "link/O_mek.h"
#include "link/O_param.h"
#include "link/Rs.h"
#include "link/ui/FormConnect.h"

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace stationlink {
class TFC_BSI;
}

namespace plimo {

class TFormConnect : public QWidget, public stationlink::ConnectHost {
    Q_OBJECT
public:
    // `programPath`: PLIMO.ini lies beside it. `startFolder`: the current folder at program
    // start. `timer`: a poll timer in place of the window's own; its owner then takes the ticks
    // and calls ConnectAppIdle at idle moments (tests hold the clock).
    TFormConnect(std::filesystem::path programPath, std::filesystem::path startFolder,
                 stationlink::ConnectTimer* timer = nullptr, QWidget* parent = nullptr);
    ~TFormConnect() override;

    // The program ends at once with exit code 0 (no port, or no settings to use).
    bool ExitRequested() const { return exitRequested_; }

    // Handlers.
    bool SetupPort(std::uint8_t& increase);
    void Button1Click();
    void TypeInterChange();
    void ClosePort();
    void ConnectAppIdle();
    void TimerConnectTimer();

    // ConnectHost
    bool Visible() const override { return isVisible(); }
    void ShowStatus(std::string_view text) override;
    void HideWindow() override { hide(); }
    void OpenDeviceWindow(stationlink::WindowKind kind) override;
    void CloseMainWindow() override;
    void SpeedRestored() override { ResetSpeedFlag(); }

    stationlink::LinkState& Link() { return link_; }
    stationlink::tCollectionCmd& Queue() { return queue_; }
    stationlink::ConnectCore& Core() { return core_; }
    stationlink::tMEK* Mek() const { return mek_.get(); }
    stationlink::TRS& Port() { return rs485; }
    stationlink::TFC_BSI* DownloadWindow() const { return download_.get(); }

    QLabel* AnimateLink = nullptr;
    QLabel* TextConnect = nullptr;
    QComboBox* TypeCom = nullptr;
    QComboBox* TypeInter = nullptr;
    QComboBox* TypeSpeed = nullptr;
    QComboBox* TypeRts = nullptr;
    QPushButton* Button1 = nullptr;
    QTimer* TimerConnect = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildForm();
    void WireEvents();
    void FormCreate();
    void FormDestroy();
    // A download asked for 115200 baud on the old link; the new one starts at 9600.
    void ResetSpeedFlag();

    std::filesystem::path programPath_;
    std::filesystem::path startFolder_;
    stationlink::LinkState link_;
    stationlink::tCollectionCmd queue_{link_};
    stationlink::TRS rs485;
    stationlink::TrsConnectPort port_{rs485};
    stationlink::QtConnectTimer windowTimer_{TimerConnect};
    stationlink::ConnectCore core_;
    std::unique_ptr<stationlink::tParam> param_;
    std::unique_ptr<stationlink::tMEK> mek_;
    std::unique_ptr<stationlink::TFC_BSI> download_;
    bool ownDriver_ = true;
    bool exitRequested_ = false;
};

} // namespace plimo
