#include "link/ui/FormConnect.h"

#include "link/Frame.h"
#include "platform/paths.h"
#include "platform/qt/app_errors.h"
#include "platform/qt/application.h"
#include "platform/qt/launch.h"
#include "platform/qt/messages.h"
#include "platform/qt/text.h"
#include "platform/qt/window_util.h"
#include "platform/single_instance.h"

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

#include <exception>
#include <iostream>
#include <variant>

namespace stationlink {

namespace {

std::string S(const QString& text) {
    return text.toUtf8().toStdString();
}

constexpr int kRs485Item = 1;

// Plimo's window: a single border with the system menu and the minimise button only.
Qt::WindowFlags WindowFlagsOf(const ConnectVariant& variant) {
    if (!variant.singleBorder)
        return Qt::Window;
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinimizeButtonHint | Qt::MSWindowsFixedSizeDialogHint;
}

} // namespace

// ---- QtConnectTimer

void QtConnectTimer::SetInterval(int ms) {
    if (ms == interval_)
        return;
    interval_ = ms;
    Apply();
}

void QtConnectTimer::SetEnabled(bool on) {
    if (on == enabled_)
        return;
    enabled_ = on;
    Apply();
}

void QtConnectTimer::Apply() {
    timer_->stop();
    if (enabled_ && interval_ > 0)
        timer_->start(interval_);
}

// ---- TFormConnect

TFormConnect::TFormConnect(ConnectVariant variant, std::filesystem::path programPath,
                           std::filesystem::path startFolder, ConnectTimer* timer, QWidget* parent)
    : QWidget(parent, WindowFlagsOf(variant)), TimerConnect(new QTimer(this)),
      variant_(std::move(variant)), programPath_(std::move(programPath)),
      startFolder_(std::move(startFolder)),
      core_(link_, queue_, port_, timer ? *timer : windowTimer_, *this, variant_.connectRules),
      loader_(programPath_.parent_path()) {
    BuildForm();
    WireEvents(timer == nullptr);
    FormCreate();
}

TFormConnect::~TFormConnect() {
    FormDestroy();
}

void TFormConnect::BuildForm() {
    setWindowTitle(platform::qtText(variant_.caption));
    auto* layout = new QVBoxLayout(this);
    if (variant_.singleBorder)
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

void TFormConnect::WireEvents(bool ownDriver) {
    if (ownDriver) {
        connect(TimerConnect, &QTimer::timeout, this, &TFormConnect::TimerConnectTimer);
        // The idle event: whenever the event loop has nothing left to do and would wait.
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                &TFormConnect::ConnectAppIdle);
    }
    connect(Button1, &QPushButton::clicked, this, &TFormConnect::Button1Click);
    // Like the form's change event, only a choice of the user's.
    connect(TypeInter, &QComboBox::activated, this, &TFormConnect::TypeInterChange);

    rs485.SetBaudRate(kSlowBaud);
    rs485.Is485 = true;
    if (variant_.portDefaults)
        variant_.portDefaults(rs485);
    rs485.SetDispatcher([this](std::function<void()> job) {
        QMetaObject::invokeMethod(this, std::move(job), Qt::QueuedConnection);
    });
    // A port that is no serial device, or that cannot be opened, leaves the window up: the
    // operator chooses another port.
    rs485.SetOpenFailedHandler([this](platform::SerialError error, int) { PortOpenFailed(error); });
    // So does a line that fails under the link (the device unplugged).
    rs485.SetFatalHandler([this](std::string_view reason, int sysError) {
        LineBroken(reason == kWriteError, sysError);
    });
    // Port events go straight to the state machine.
    rs485.OnRxChar = [&core = core_](TRS&, int) { core.rs485RxChar(); };
    rs485.OnError = [&core = core_](TRS&, std::uint32_t errors) { core.rs485Error(errors); };
}

void TFormConnect::FormCreate() {
    hide();
    param_ = std::make_unique<tParam>(variant_.dictionary, startFolder_.string());
    animationFile_ = param_->InStartFolder("\\Animate\\Connect.avi");
    link_.lastAnswerKind = param_->UnknownKind();
    std::uint8_t increase = 0;
    try {
        if (!SetupPort(increase)) {
            exitRequested_ = true;
            return;
        }
    } catch (const std::exception& e) {
        // Without the library (or its settings) there are no link objects: the window stays
        // idle.
        Button1->setEnabled(false);
        platform::showErrorBox(e.what());
        return;
    }
    mek_ = std::make_unique<tMEK>(link_, queue_, core_.RequestPort(), std::move(param_), 0,
                                  increase, variant_.linkRules);
    core_.Attach(mek_.get());
    if (variant_.purgeBeforeOpen)
        rs485.Purge(true, true);
    rs485.Open();
    core_.StartConnect();
}

void TFormConnect::FormDestroy() {
    core_.Attach(nullptr);
    download_.reset();
    panel_.reset();
    ClosePort();
    mek_.reset();
    queue_.Clear();
}

const kvint::Api& TFormConnect::Kvint() {
    return variant_.linkedKvint ? *variant_.linkedKvint : loader_.Exports();
}

bool TFormConnect::SetupPort(std::uint8_t& increase) {
    const PortSetupResult result =
        stationlink::SetupPort(Kvint(), IniPathFor(programPath_), variant_.portSetup);
    if (const auto* error = std::get_if<std::string>(&result)) {
        platform::messageBox(*error, kErrorCaption, platform::MsgButtons::Ok,
                             platform::MsgIcon::Error);
        return false;
    }
    const PortSettings& s = std::get<PortSettings>(result);
    ShowSettings(s);
    increase = s.increase;
    if (!s.refused.empty())
        platform::messageBox(
            RefusedSettingsText(IniPathFor(programPath_).filename().string(), s.refused),
            kErrorCaption, platform::MsgButtons::Ok, platform::MsgIcon::Warning);
    return true;
}

void TFormConnect::ShowSettings(const PortSettings& s) {
    TypeCom->clear();
    for (const std::string& port : s.ports)
        TypeCom->addItem(platform::qtText(port));
    TypeCom->setCurrentIndex(s.portIndex);
    rs485.DeviceName = s.deviceName;
    TypeRts->setCurrentIndex(s.rtsIndex);
    rs485.RTSSEND = s.rtsSend;
    rs485.Is485 = s.is485;
    TypeInter->setCurrentIndex(s.is485 ? kRs485Item : 0);
    TypeSpeed->setItemText(0, QString::number(rs485.BaudRate()));
}

void TFormConnect::Button1Click() {
    // Without the link objects there is no link to restart.
    if (!mek_)
        return;
    ClosePort();
    const std::string name = S(TypeCom->currentText());
    const int rts = TypeRts->currentIndex();
    const bool is485 = TypeInter->currentIndex() == kRs485Item;
    if (WritePortSettings(IniPathFor(programPath_), name, rts, is485)) {
        rs485.DeviceName = name;
        rs485.RTSSEND = RtsLevel(rts);
        rs485.Is485 = is485;
    }
    core_.StartConnect();
    rs485.Open();
}

void TFormConnect::TypeInterChange() {
    TypeRts->setEnabled(TypeInter->currentIndex() == kRs485Item);
}

void TFormConnect::ClosePort() {
    core_.ClosePort();
}

// Said once the event loop runs again (the port's lock is still held here); the link waits
// with the port closed until "Изменить настройки" opens one.
void TFormConnect::PortOpenFailed(platform::SerialError error) {
    const std::string text = PortOpenErrorText(rs485.DeviceName, error);
    QTimer::singleShot(0, this, [this, text] { ShowPortError(text); });
}

void TFormConnect::ShowPortError(const std::string& text) {
    // In front of the device window, for "Изменить настройки".
    platform::bringToFront(this);
    platform::messageBox(text, kErrorCaption, platform::MsgButtons::Ok, platform::MsgIcon::Error);
}

// Handled once the event loop runs again: the failure comes from inside a read or write (or
// from the event thread's last word), and every later call on the dead port fails as well, so
// only the first one that finds the port still open acts.
void TFormConnect::LineBroken(bool writing, int sysError) {
    QTimer::singleShot(0, this, [this, writing, sysError] {
        if (!rs485.Enabled() || !mek_)
            return;
        const std::filesystem::path kept = StopOnBrokenLine();
        ShowPortError(LineBrokenText(rs485.DeviceName, writing, sysError, kept));
    });
}

// The device window stays, and the blocks stored so far stay in their file: returns that file
// when a download was under way.
std::filesystem::path TFormConnect::StopOnBrokenLine() {
    std::filesystem::path kept;
    if (const auto* writer = dynamic_cast<const TParProt*>(link_.writer);
        writer && writer->State() == kWriterTransferring)
        kept = writer->FileName();
    core_.LineBroken();
    std::error_code ec;
    return std::filesystem::is_regular_file(kept, ec) ? kept : std::filesystem::path();
}

void TFormConnect::ShowStatus(std::string_view text) {
    TextConnect->setText(platform::qtText(text));
}

void TFormConnect::LinkRestarted() {
    if (variant_.restartClearsSpeedFlag && download_)
        download_->SetSpeedFlag(0);
}

void TFormConnect::OpenDeviceWindow(WindowKind kind) {
    // Opening one kind closes the other without closing itself (that would end the program).
    if (kind == WindowKind::Panel) {
        if (panel_)
            return;
        if (download_) {
            download_->hide();
            download_.reset();
        }
        if (!variant_.panel) {
            platform::bringToFront(this);
            return;
        }
        panel_ = variant_.panel(
            DeviceLinks{link_, queue_, mek_->Param(), rs485, programPath_, startFolder_});
        panel_->ShowForm();
        return;
    }
    if (download_)
        return;
    ClosePanel();
    download_ =
        std::make_unique<TFC_BSI>(BsiLink{link_, queue_, mek_->Param(), port_}, variant_.download);
    download_->show();
}

void TFormConnect::ClosePanel() {
    if (!panel_)
        return;
    panel_->HideForm();
    panel_.reset();
}

void TFormConnect::CloseMainWindow() {
    QTimer::singleShot(0, this, [this] { close(); });
}

void TFormConnect::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    platform::centreOnScreen(this);
}

void TFormConnect::closeEvent(QCloseEvent* event) {
    event->accept();
    QCoreApplication::quit();
}

// ---- program entry

int RunConnectProgram(int& argc, char** argv, const ConnectVariant& variant) {
    // Mek or the reader is running already: end at once and show nothing.
    const platform::SingleInstanceLock lock(kInstanceLock);
    if (lock.heldElsewhere())
        return 0;
    // A lock that cannot even be checked says nothing about another copy: run unguarded.
    if (!lock.acquired())
        std::cerr << argv[0] << ": no single-copy check: " << lock.problem() << '\n';
    platform::Application app(argc, argv);
    // The connection window ends the program when it closes, hidden or not.
    app.setQuitOnLastWindowClosed(false);
    platform::setApplicationTitle(variant.title);
    // An error that reaches the event loop or this level is shown with the standard error box;
    // the program then ends as after its window closed.
    const platform::ErrorListener errorBox;
    try {
        const std::filesystem::path start = std::filesystem::current_path();
        if (!variant.helpFile.empty())
            app.setProperty("HelpFile", QString::fromStdString(
                                            platform::besideProgram(platform::currentProgramPath(),
                                                                    variant.helpFile)
                                                .string()));
        TFormConnect form(variant, platform::currentProgramPath(), start);
        if (form.ExitRequested())
            return 0;
        form.show();
        return QApplication::exec();
    } catch (...) {
        platform::handleUncaught(std::current_exception());
    }
    return 0;
}

} // namespace stationlink
