/*
 * Ties a Qt window to the connection core. Construction builds the widgets, wires the events, then
 * sets up the port, creates the link object and starts the search. From then on timer ticks, idle
 * moments and port events are passed to core_, which answers through the ConnectHost methods:
 * status text, hiding, opening the download window, closing. The core, the link object and the
 * download window share link_ and queue_, so FormDestroy takes them down in a fixed order.
 */
#include "reader/FormConnect.h"

#include "link/PortSetup.h"
#include "link/ui/Bsi_fc.h"
#include "platform/qt/messages.h"
#include "platform/qt/window_util.h"
#include "reader/Plimo.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <variant>

namespace plimo {

using namespace stationlink;

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Position of "RS-485" in TypeInter; it must follow the order of the items added in BuildForm.
constexpr int kRs485Item = 1;

// A single border with the system menu and the minimise button only.
constexpr Qt::WindowFlags kWindowFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::MSWindowsFixedSizeDialogHint;

} // namespace

// TimerConnect is declared ahead of windowTimer_, so the QTimer exists when windowTimer_ takes its
// pointer. A timer passed in replaces windowTimer_ in the core and clears ownDriver_, which
// WireEvents relies on.
TFormConnect::TFormConnect(std::filesystem::path programPath, std::filesystem::path startFolder,
                           ConnectTimer* timer, QWidget* parent)
    : QWidget(parent, kWindowFlags), TimerConnect(new QTimer(this)),
      programPath_(std::move(programPath)), startFolder_(std::move(startFolder)),
      core_(link_, queue_, port_, timer ? *timer : windowTimer_, *this, PlimoConnectRules()),
      ownDriver_(timer == nullptr) {
    BuildForm();
    WireEvents();
    FormCreate();
}

TFormConnect::~TFormConnect() {
    FormDestroy();
}

void TFormConnect::BuildForm() {
    setWindowTitle(Q(kConnectCaption));
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    AnimateLink = new QLabel(this);
    AnimateLink->setMinimumSize(272, 60);
    TextConnect = new QLabel(QStringLiteral("Синхронизация ..."), this);
    TextConnect->setAlignment(Qt::AlignCenter);
    auto* group = new QGroupBox(QStringLiteral("Настройка СОМ-порта"), this);
    auto* grid = new QGridLayout(group);
    TypeCom = new QComboBox(group);
    TypeInter = new QComboBox(group);
    TypeInter->addItems({QStringLiteral("RS-232"), QStringLiteral("RS-485")});
    TypeSpeed = new QComboBox(group);
    TypeSpeed->addItem(QStringLiteral("9600"));
    TypeSpeed->setEnabled(false); // shows the speed, nothing to choose
    TypeRts = new QComboBox(group);
    TypeRts->addItems({QStringLiteral("Низкий"), QStringLiteral("Высокий")});
    Button1 = new QPushButton(QStringLiteral("Изменить настройки"), group);
    grid->addWidget(TypeCom, 0, 0);
    grid->addWidget(TypeInter, 0, 1);
    grid->addWidget(TypeSpeed, 1, 0);
    grid->addWidget(TypeRts, 1, 1);
    grid->addWidget(Button1, 2, 0, 1, 2);
    layout->addWidget(AnimateLink);
    layout->addWidget(TextConnect);
    layout->addWidget(group);
}

void TFormConnect::WireEvents() {
    // With a timer from outside neither signal is connected, otherwise ticks and idle calls would
    // reach the core from two sides.
    if (ownDriver_) {
        connect(TimerConnect, &QTimer::timeout, this, &TFormConnect::TimerConnectTimer);
        // The idle event: whenever the event loop has nothing left to do and would wait.
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                &TFormConnect::ConnectAppIdle);
    }
    connect(Button1, &QPushButton::clicked, this, &TFormConnect::Button1Click);
    connect(TypeInter, &QComboBox::activated, this, &TFormConnect::TypeInterChange);

    // Comes before FormCreate, whose SetupPort replaces the device name and RTS level set here
    // with those from the settings.
    SetPortDefaults(rs485);
    // Jobs are queued to the window's thread and run from its event loop, not inside the caller.
    // With the window as context, those still pending when it is destroyed are dropped.
    rs485.SetDispatcher([this](std::function<void()> job) {
        QMetaObject::invokeMethod(this, std::move(job), Qt::QueuedConnection);
    });
    rs485.OnRxChar = [this](TRS&, int) { core_.rs485RxChar(); };
    rs485.OnError = [this](TRS&, std::uint32_t errors) { core_.rs485Error(errors); };
}

void TFormConnect::FormCreate() {
    hide();
    param_ = std::make_unique<tParam>(PlimoDictionary(), startFolder_.string());
    // Must happen before param_ is moved into the link object below; after that it is null and the
    // dictionary is reached through mek_->Param().
    link_.lastAnswerKind = param_->UnknownKind();
    std::uint8_t increase = 0;
    if (!SetupPort(increase)) {
        // Leaves mek_ null, which Button1Click and TimerConnectTimer both check for.
        exitRequested_ = true;
        return;
    }
    mek_ = std::make_unique<tMEK>(link_, queue_, core_.RequestPort(), std::move(param_), 0,
                                  increase, PlimoRules());
    // The core needs the link object before the search starts.
    core_.Attach(mek_.get());
    rs485.Purge(true, true);
    rs485.Open();
    core_.StartConnect();
}

// The core lets go of the link object first, so it holds no pointer to it once that is destroyed.
// The download window goes before mek_, because it was built with mek_->Param().
void TFormConnect::FormDestroy() {
    core_.Attach(nullptr);
    download_.reset();
    ClosePort();
    mek_.reset();
    queue_.Clear();
}

bool TFormConnect::SetupPort(std::uint8_t& increase) {
    const PortSetupResult result =
        stationlink::SetupPort(LinkedKvint(), IniPathFor(programPath_), PlimoPortSetupRules());
    // The result holds either an error text or the settings; on an error the widgets and the port
    // stay as they were.
    if (const auto* error = std::get_if<std::string>(&result)) {
        platform::messageBox(*error, kErrorCaption, platform::MsgButtons::Ok,
                             platform::MsgIcon::Error);
        return false;
    }
    const PortSettings& s = std::get<PortSettings>(result);
    TypeCom->clear();
    for (const std::string& port : s.ports)
        TypeCom->addItem(Q(port));
    TypeCom->setCurrentIndex(s.portIndex);
    rs485.DeviceName = s.deviceName;
    TypeRts->setCurrentIndex(s.rtsIndex);
    rs485.RTSSEND = s.rtsSend;
    rs485.Is485 = s.is485;
    TypeInter->setCurrentIndex(s.is485 ? kRs485Item : 0);
    TypeSpeed->setItemText(0, QString::number(rs485.BaudRate()));
    increase = s.increase;
    return true;
}

void TFormConnect::Button1Click() {
    if (!mek_)
        return;
    // The port is closed before its name, RTS level and interface change, and reopened at the end.
    ClosePort();
    const std::string name = TypeCom->currentText().toStdString();
    const int rts = TypeRts->currentIndex();
    const bool is485 = TypeInter->currentIndex() == kRs485Item;
    // The port takes the new choice only if it could be written to the ini file; otherwise the
    // search restarts with the previous settings.
    if (WritePortSettings(IniPathFor(programPath_), name, rts, is485)) {
        rs485.DeviceName = name;
        rs485.RTSSEND = RtsLevel(rts);
        rs485.Is485 = is485;
    }
    core_.StartConnect();
    ResetSpeedFlag();
    rs485.Open();
}

void TFormConnect::TypeInterChange() {
    // The RTS level can be chosen for RS-485 only.
    TypeRts->setEnabled(TypeInter->currentIndex() == kRs485Item);
}

void TFormConnect::ClosePort() {
    core_.ClosePort();
}

void TFormConnect::ConnectAppIdle() {
    core_.ConnectAppIdle();
}

// A tick that finds the link lost restarts the search; the restart clears the link object's
// form-opened flag.
void TFormConnect::TimerConnectTimer() {
    // Remembered before the tick, as the core may clear the flag during it; only the change from
    // set to cleared resets the speed. Without a link object wasUp is false, so the second test
    // does not touch the null pointer.
    const bool wasUp = mek_ && mek_->formOpened;
    core_.TimerConnectTimer();
    if (wasUp && !mek_->formOpened)
        ResetSpeedFlag();
}

void TFormConnect::ResetSpeedFlag() {
    // Until the download window has been made there is no speed flag to clear.
    if (download_)
        download_->SetSpeedFlag(0);
}

void TFormConnect::ShowStatus(std::string_view text) {
    TextConnect->setText(Q(text));
}

// Whatever address answered, the download window; it is made once per program run.
void TFormConnect::OpenDeviceWindow(WindowKind) {
    if (download_)
        return;
    download_ =
        std::make_unique<TFC_BSI>(BsiLink{link_, queue_, mek_->Param(), rs485}, PlimoBsiVariant());
    download_->show();
}

void TFormConnect::CloseMainWindow() {
    // The zero timer puts the closing off until the event loop runs again, so a core call that led
    // here can finish first.
    QTimer::singleShot(0, this, [this] { close(); });
}

void TFormConnect::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    platform::centreOnScreen(this);
}

void TFormConnect::closeEvent(QCloseEvent* event) {
    event->accept();
    // Quits explicitly, so the program also ends while the download window is still open.
    QCoreApplication::quit();
}

} // namespace plimo
