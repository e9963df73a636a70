// Mek's connection window offscreen, with the real port library and the simulated station on a
// pseudo-terminal: set-up, search, the device windows, the settings button and the failures.
#include "link/ui/Bsi_fc.h"
#include "link/ui/FormConnect.h"
#include "platform/codec.h"
#include "platform/qt/messages.h"
#include "tests/support/pty_port.h"
#include "tests/support/qt/qt_helpers.h"
#include "tests/support/qt/shots.h"
#include "tests/support/sim_station.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>

using namespace stationlink;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::ReadText;
using testsupport::SimDirection;
using testsupport::SimFrame;
using testsupport::SimStation;
using testsupport::WriteText;

namespace {

// Runs the event loop, idle moments included, until `done` holds.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = 8s) {
    return qttest::RunEventsUntil(done, deadline);
}

// A program folder with the port library and MEK.INI, a drive root and a current folder, all
// temporary; the port map holds COM5 with the station behind it.
struct FormFixture : ::testing::Test {
    FormFixture() {
        const char* bin = std::getenv("SL_BIN_DIR");
        if (bin)
            fs::create_symlink(fs::path(bin) / "libkvint.so", root / "prog" / "libkvint.so");
        WriteText(root / "prog" / "MEK.INI", "[port]\r\nname=COM5\r\nRTS=1\r\nRS485=1\r\n"
                                             "increase=1\r\n");
        ::setenv("STATIONLOG_DRIVE", (root / "drive").c_str(), 1);
        oldCwd = fs::current_path();
        fs::current_path(root / "work");
    }
    ~FormFixture() override {
        fs::current_path(oldCwd);
        ::unsetenv("STATIONLOG_DRIVE");
    }

    std::unique_ptr<TFormConnect> MakeForm(ConnectTimer* timer = nullptr) {
        return std::make_unique<TFormConnect>(MekVariant(), root / "prog" / "mek", root / "work",
                                              timer);
    }

    testsupport::TempDir temp{"prog", "drive", "work"};
    const fs::path& root = temp.path();
    fs::path oldCwd;
    platform::ScriptedMessages messages;
    testsupport::PortMap map;
    testsupport::PtyPort pty{map, 5};
};

bool BlockAnsweredAtHighSpeed(const std::vector<SimFrame>& log) {
    for (const SimFrame& f : log)
        if (f.direction == SimDirection::Answer && f.Code() == 0x68 && f.baud == 115200)
            return true;
    return false;
}

} // namespace

TEST_F(FormFixture, SettingsFromTheIniAndTheListedPorts) {
    SimStation station(pty, {.devices = {}});
    WriteText(root / "prog" / "MEK.INI", "[port]\nname=COM5\nRTS=0\nRS485=0\nincrease=2\n");
    auto form = MakeForm();
    ASSERT_FALSE(form->ExitRequested());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("МЕК (Установка связи с внешним устройством)"));
    EXPECT_EQ(form->TextConnect->text(), QStringLiteral("Синхронизация ..."));
    EXPECT_EQ(form->TypeCom->currentText(), QStringLiteral("COM5"));
    EXPECT_EQ(form->TypeInter->currentText(), QStringLiteral("RS-232"));
    EXPECT_EQ(form->TypeRts->currentText(), QStringLiteral("Низкий"));
    EXPECT_EQ(form->TypeSpeed->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(form->Port().DeviceName, "COM5");
    EXPECT_EQ(form->Port().RTSSEND, crLow);
    EXPECT_FALSE(form->Port().Is485);
    EXPECT_TRUE(form->Port().Enabled());
    ASSERT_NE(form->Mek(), nullptr);
    EXPECT_EQ(form->Mek()->increase, 2);
    EXPECT_EQ(form->AnimationFile(), root / "work" / "Animate" / "Connect.avi");
    EXPECT_EQ(form->GetAddress(0), 54);
    EXPECT_EQ(form->GetAddress(2), 154);
}

// A value out of its range does not start silently: a box names it, and the link starts with
// the value used instead.
TEST_F(FormFixture, SettingsOutOfRangeAreSaidAndReplaced) {
    SimStation station(pty, {.devices = {}});
    WriteText(root / "prog" / "MEK.INI", "[port]\nname=COM5\nRS485=-1\nincrease=-5\n");
    auto form = MakeForm();
    ASSERT_FALSE(form->ExitRequested());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "ВНИМАНИЕ! ОШИБКА!");
    EXPECT_EQ(messages.shown[0].text, "Недопустимые значения в файле MEK.INI, раздел [port]:\n"
                                      "RS485=-1 (допустимо 0 или 1), используется 1 (RS-485)\n"
                                      "increase=-5 (допустимо от 0 до 255), используется 1.");
    EXPECT_TRUE(form->Port().Is485);
    ASSERT_NE(form->Mek(), nullptr);
    EXPECT_EQ(form->Mek()->increase, 1);
    EXPECT_TRUE(form->Port().Enabled());
}

TEST_F(FormFixture, ConverterFoundAndDownloadedThenClosingEndsTheProgram) {
    SimStation station(pty, {.devices = {77}});
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(RunUntil([&] { return form->DownloadWindow() != nullptr; }));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->TextConnect->text(), QStringLiteral("Попытка № ... 0"));
    TFC_BSI* download = form->DownloadWindow();
    EXPECT_TRUE(download->isVisible());
    EXPECT_EQ(form->Link().window, &download->Core());
    // The window starts the download: speed change, then blocks at 115200 baud.
    ASSERT_TRUE(RunUntil([&] { return BlockAnsweredAtHighSpeed(station.Log()); }));
    ASSERT_TRUE(RunUntil([&] { return fs::exists(root / "drive" / "MailMEK" / "Par_1234.0"); }));

    download->close();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0); // the connection window closed and ended the loop
    EXPECT_FALSE(form->TimerConnect->isActive());
}

// A program without the controller's panel keeps its connection window (Mek opens the panel:
// tests/panel).
TEST_F(FormFixture, ControllerLinkWithoutAPanelKeepsTheConnectionWindow) {
    SimStation station(pty, {.devices = {54}});
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(RunUntil([&] { return form->Mek()->formOpened == 1; }));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->DownloadWindow(), nullptr);
}

TEST_F(FormFixture, ChangedSettingsAreWrittenBackAndTheLinkRestarts) {
    testsupport::PtyPort com6(map, 6);
    SimStation station(pty, {.devices = {}});
    SimStation other(com6, {.devices = {154}});
    auto form = MakeForm();
    ASSERT_GE(form->TypeCom->findText("COM6"), 0);
    form->TypeCom->setCurrentIndex(form->TypeCom->findText("COM6"));
    form->TypeRts->setCurrentIndex(0);
    form->TypeInter->setCurrentIndex(0);
    form->TypeInterChange();
    EXPECT_FALSE(form->TypeRts->isEnabled());
    form->Button1->click();
    EXPECT_EQ(platform::cp1251ToUtf8(ReadText(root / "prog" / "MEK.INI")),
              "[port]\r\nname=COM6\r\nRTS=0\r\nRS485=0\r\nincrease=1\r\n");
    EXPECT_EQ(form->Port().DeviceName, "COM6");
    EXPECT_EQ(form->Port().RTSSEND, crLow);
    EXPECT_FALSE(form->Port().Is485);
    ASSERT_TRUE(RunUntil([&] { return !other.Requests().empty(); }, 3s));
    EXPECT_EQ(other.Requests().front().Address(), 54);

    // Without the section nothing is written and the old settings stay.
    WriteText(root / "prog" / "MEK.INI", "[other]\r\n");
    form->TypeCom->setCurrentIndex(form->TypeCom->findText("COM5"));
    form->Button1->click();
    EXPECT_EQ(ReadText(root / "prog" / "MEK.INI"), "[other]\r\n");
    EXPECT_EQ(form->Port().DeviceName, "COM6");
    EXPECT_TRUE(form->Port().Enabled());
}

TEST_F(FormFixture, MissingLibraryLeavesTheWindowIdle) {
    SimStation station(pty, {.devices = {54, 77, 154}});
    fs::remove(root / "prog" / "libkvint.so");
    std::int64_t now = 0;
    ManualTimer timer{[&] { return now; }};
    auto form = MakeForm(&timer);
    EXPECT_FALSE(form->ExitRequested());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_THAT(messages.shown[0].text, HasSubstr("libkvint.so"));
    EXPECT_EQ(messages.shown[0].icon, platform::MsgIcon::Error);
    EXPECT_EQ(form->Mek(), nullptr);
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_FALSE(form->Port().Enabled());
    form->show();
    // No search is ever due, and the ticks and idle moments that would run one find nothing
    // to send.
    EXPECT_FALSE(timer.NextTick());
    for (int tick = 0; tick < 3; ++tick) {
        now += 1000;
        form->TimerConnectTimer();
        form->ConnectAppIdle();
    }
    EXPECT_FALSE(timer.NextTick());
    EXPECT_FALSE(form->Port().Enabled());
    EXPECT_TRUE(station.Log().empty());
}

// A configured port that opens but is no serial device (here /dev/null): a box names the port,
// its device and the reason, nothing goes to the line, and the window stays.
TEST_F(FormFixture, PortThatIsNoSerialDeviceIsReported) {
    map.link("COM6", "/dev/null");
    WriteText(root / "prog" / "MEK.INI", "[port]\r\nname=COM6\r\nincrease=1\r\n");
    SimStation station(pty, {.devices = {54}});
    std::int64_t now = 0;
    ManualTimer timer{[&] { return now; }};
    auto form = MakeForm(&timer);
    ASSERT_FALSE(form->ExitRequested());
    form->show();
    ASSERT_TRUE(RunUntil([&] { return !messages.shown.empty(); }));
    EXPECT_EQ(messages.shown[0].text,
              "Порт COM6 (/dev/null) не является последовательным портом: он не принимает "
              "настройки линии.\nВыберите другой порт и нажмите \"Изменить настройки\".");
    EXPECT_EQ(messages.shown[0].caption, "ВНИМАНИЕ! ОШИБКА!");
    EXPECT_EQ(messages.shown[0].icon, platform::MsgIcon::Error);
    // The ticks and idle moments that would run a search open nothing and say nothing more.
    for (int tick = 0; tick < 3; ++tick) {
        now += 1000;
        form->TimerConnectTimer();
        form->ConnectAppIdle();
    }
    EXPECT_FALSE(form->Port().Enabled());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(station.Log().empty());
}

// After such a box another port can be chosen, and the link comes up there.
TEST_F(FormFixture, AnotherPortCanBeChosenAfterOneThatIsNoSerialDevice) {
    map.link("COM6", "/dev/null");
    WriteText(root / "prog" / "MEK.INI", "[port]\r\nname=COM6\r\nincrease=1\r\n");
    SimStation station(pty, {.devices = {54}});
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(RunUntil([&] { return !messages.shown.empty(); }));
    form->TypeCom->setCurrentIndex(form->TypeCom->findText("COM5"));
    form->Button1->click();
    EXPECT_TRUE(form->Port().Enabled());
    ASSERT_TRUE(RunUntil([&] { return form->Link().Linked(); }));
    EXPECT_EQ(messages.shown.size(), 1u);
}

// Mek's download window as the converter is unplugged after one block: the box names the port
// and the file, both windows stay, and the file keeps that block.
TEST_F(FormFixture, ConverterUnpluggedMidDownloadIsSaidAndTheWindowsStay) {
    SimStation station(pty, {.devices = {77}});
    station.SilenceAfterBlocks(1);
    auto form = MakeForm();
    form->show();
    const fs::path file = root / "drive" / "MailMEK" / "Par_1234.0";
    ASSERT_TRUE(RunUntil([&] { return fs::exists(file) && fs::file_size(file) == 528; }));
    station.Unplug();
    pty.closeMaster();
    ASSERT_TRUE(RunUntil([&] { return !messages.shown.empty(); }));
    EXPECT_THAT(messages.shown[0].text, ::testing::StartsWith("Связь через порт COM5 ("));
    EXPECT_THAT(messages.shown[0].text,
                HasSubstr("\nБлоки, принятые до обрыва, сохранены в файле " + file.string()));
    EXPECT_TRUE(form->isVisible());
    ASSERT_NE(form->DownloadWindow(), nullptr);
    EXPECT_TRUE(form->DownloadWindow()->isVisible());
    EXPECT_FALSE(form->Port().Enabled());
    EXPECT_EQ(fs::file_size(file), 528u);
    EXPECT_EQ(messages.shown.size(), 1u);
}

// How the connection window stood when the line broke under the device window.
enum class Left { Hidden, HiddenMinimised, BehindTheDeviceWindow };

class BrokenLineBringsTheWindowBack : public FormFixture,
                                      public ::testing::WithParamInterface<Left> {};

// The box says to press "Изменить настройки": the connection window comes back in front of the
// device window, not minimised, with the focus, before the box shows. (Offscreen any window that
// is shown gets the focus, so the hidden window alone would pass with a bare show().)
TEST_P(BrokenLineBringsTheWindowBack, InFrontWithTheFocus) {
    SimStation station(pty, {.devices = {77}});
    station.SilenceAfterBlocks(1);
    auto form = MakeForm();
    if (GetParam() == Left::HiddenMinimised)
        form->showMinimized();
    else
        form->show();
    ASSERT_TRUE(RunUntil([&] { return form->DownloadWindow() != nullptr; }));
    TFC_BSI* download = form->DownloadWindow();
    ASSERT_TRUE(RunUntil([&] { return QApplication::activeWindow() == download; }));
    ASSERT_FALSE(form->isVisible());
    if (GetParam() == Left::BehindTheDeviceWindow) {
        // As after an earlier box: the window stays up behind the device window.
        form->show();
        download->activateWindow();
        ASSERT_TRUE(RunUntil([&] { return QApplication::activeWindow() == download; }));
    }
    const fs::path file = root / "drive" / "MailMEK" / "Par_1234.0";
    ASSERT_TRUE(RunUntil([&] { return fs::exists(file) && fs::file_size(file) == 528; }));
    bool visible = false, minimised = true;
    messages.onShow = [&](const platform::Message&) {
        visible = form->isVisible();
        minimised = form->isMinimized();
    };
    station.Unplug();
    pty.closeMaster();
    ASSERT_TRUE(RunUntil([&] { return !messages.shown.empty(); }));
    EXPECT_THAT(messages.shown[0].text, HasSubstr("Изменить настройки"));
    EXPECT_TRUE(visible);
    EXPECT_FALSE(minimised);
    EXPECT_TRUE(RunUntil([&] { return QApplication::activeWindow() == form.get(); }, 2s));
    EXPECT_TRUE(download->isVisible());
    qttest::SaveShot(form.get(), "form_connect_line_broken.png");
}

std::string LeftName(const ::testing::TestParamInfo<Left>& info) {
    static const char* const names[] = {"Hidden", "HiddenMinimised", "BehindTheDeviceWindow"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Left, BrokenLineBringsTheWindowBack,
                         ::testing::Values(Left::Hidden, Left::HiddenMinimised,
                                           Left::BehindTheDeviceWindow),
                         LeftName);
