#pragma once
// The connection window of the link programs: port set-up, the link objects, and the wiring of
// its timer, idle moments and port events to the connection state machine. Opens the device
// window of the device that answers. Mek and the reader program differ only in the variant
// they pass; the program entry that both share is here as well.
#include "link/Com_mek.h"
#include "link/Connect.h"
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

// What the controller's panel gets from the connection window; all of it outlives the panel.
struct DeviceLinks {
    LinkState& link;
    tCollectionCmd& queue;
    tParam& param;
    TRS& port; // reopened at another speed on a speed acknowledgement
    std::filesystem::path programPath;
    std::filesystem::path startFolder; // the current folder at program start
};

// Makes the controller's panel, a window that registers itself as the link's device window
// and, when it closes, keeps modal result 99 for the link.
using PanelFactory = std::function<std::unique_ptr<QWidget>(const DeviceLinks&)>;

// Where the programs' connection windows differ.
struct ConnectVariant {
    // Program entry.
    std::string title{};
    std::string helpFile{}; // beside the program; empty: no help file

    // The window.
    QString caption{};
    Qt::WindowFlags windowFlags = Qt::Window;
    bool fixedSize = false;

    // The port component as the form sets it up, before the ini file is read.
    std::function<void(TRS&)> portDefaults{};
    // Purge both directions of the port just before it is opened at creation.
    bool purgeBeforeOpen = false;

    Dictionary dictionary{};
    LinkRules linkRules{};
    ConnectRules connectRules{};
    PortSetupRules portSetup{};
    // Kvint's port functions when linked into the program; without them the library is
    // loaded from the program folder at first use.
    std::optional<kvint::Api> linkedKvint{};

    BsiVariant download{};
    // The panel for the station controller (address 54); a program without one keeps showing
    // its connection window when the controller answers.
    PanelFactory panel{};
    // Every restart of the search clears the download window's speed flag: the new link
    // starts at 9600 baud, whatever the old one had asked for.
    bool restartClearsSpeedFlag = false;
};

ConnectVariant MekVariant();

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
    QWidget* PanelWindow() const { return panel_.get(); }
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
    std::unique_ptr<QWidget> panel_;
    bool exitRequested_ = false;
};

// The program entry of a link program: one copy of Mek or the reader at a time, then the
// connection window as the only form. An error that escapes the window's creation or its event
// handlers is shown in the standard error box. Returns the exit code.
int RunConnectProgram(int& argc, char** argv, const ConnectVariant& variant);

} // namespace stationlink
