#pragma once
// The connection window of the link programs: port set-up, the link objects, and the wiring of
// its timer, idle moments and port events to the connection state machine. Opens the device
// window of the device that answers. Mek and the reader program differ only in the variant
// they pass (link/LinkProgram.h); the program entry that both share is defined here as well.
#include "link/Com_mek.h"
#include "link/Connect.h"
#include "link/LinkProgram.h"
#include "link/LinkState.h"
#include "link/O_mek.h"
#include "link/O_param.h"
#include "link/PortSetup.h"
#include "link/Rs.h"
#include "link/ui/Bsi_fc.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace stationlink {

// Mek and the reader exclude each other through their connection window's class.
inline constexpr char kInstanceLock[] = "TFormConnect";

// A ConnectTimer on a Qt timer, with the window timer's rules: interval 0 never ticks, and
// setting the interval it already has does not restart it.
class QtConnectTimer : public ConnectTimer {
public:
    explicit QtConnectTimer(QTimer* timer) : timer_(timer) {}
    void SetInterval(int ms) override;
    void SetEnabled(bool on) override;
    int Interval() const override { return interval_; }
    bool Enabled() const override { return enabled_; }

private:
    void Apply();
    QTimer* timer_;
    int interval_ = 0;
    bool enabled_ = false;
};

class TFormConnect : public QWidget, public ConnectHost {
    Q_OBJECT
public:
    // `programPath`: the ini file lies beside it, the port library in its folder.
    // `startFolder`: the current folder at program start.
    // `timer`: a poll timer in place of the window's own; its owner then takes the ticks and
    // calls ConnectAppIdle at idle moments (tests hold the clock).
    TFormConnect(ConnectVariant variant, std::filesystem::path programPath,
                 std::filesystem::path startFolder, ConnectTimer* timer = nullptr,
                 QWidget* parent = nullptr);
    ~TFormConnect() override;

    // The program ends at once with exit code 0 (no port, or no settings to use).
    bool ExitRequested() const { return exitRequested_; }

    // Handlers.
    bool SetupPort(std::uint8_t& increase);
    void Button1Click();
    void TypeInterChange();
    void ClosePort();
    std::uint8_t GetAddress(std::size_t index) const { return core_.GetAddress(index); }
    void ConnectAppIdle() { core_.ConnectAppIdle(); }
    void TimerConnectTimer() { core_.TimerConnectTimer(); }

    // ConnectHost
    bool Visible() const override { return isVisible(); }
    void ShowStatus(std::string_view text) override;
    void HideWindow() override { hide(); }
    void OpenDeviceWindow(WindowKind kind) override;
    void CloseMainWindow() override;
    void LinkRestarted() override;

    const ConnectVariant& Variant() const { return variant_; }
    LinkState& Link() { return link_; }
    tCollectionCmd& Queue() { return queue_; }
    ConnectCore& Core() { return core_; }
    tMEK* Mek() const { return mek_.get(); }
    TRS& Port() { return rs485; }
    TFC_BSI* DownloadWindow() const { return download_.get(); }
    DeviceForm* PanelWindow() const { return panel_.get(); }
    const std::filesystem::path& AnimationFile() const { return animationFile_; }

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
    void WireEvents(bool ownDriver);
    void FormCreate();
    void FormDestroy();
    const kvint::Api& Kvint();
    void ShowSettings(const PortSettings& s);
    void ClosePanel();
    void PortOpenFailed(platform::SerialError error);
    void LineBroken(bool writing, int sysError);
    std::filesystem::path StopOnBrokenLine();
    void ShowPortError(const std::string& text);

    ConnectVariant variant_;
    std::filesystem::path programPath_;
    std::filesystem::path startFolder_;
    std::filesystem::path animationFile_;
    LinkState link_;
    tCollectionCmd queue_{link_};
    TRS rs485;
    TrsConnectPort port_{rs485};
    QtConnectTimer windowTimer_{TimerConnect};
    ConnectCore core_;
    kvint::Loader loader_;
    std::unique_ptr<tParam> param_;
    std::unique_ptr<tMEK> mek_;
    std::unique_ptr<TFC_BSI> download_;
    std::unique_ptr<DeviceForm> panel_;
    bool exitRequested_ = false;
};

} // namespace stationlink
