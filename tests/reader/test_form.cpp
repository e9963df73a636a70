// Plimo's connection and download windows offscreen, with the port library linked in and the
// simulated information block on a pseudo-terminal. The test holds the poll timer's clock: the
// clock jumps to the next tick whenever nothing is under way on the line. The settings file is
// looked at for both link programs, Plimo and Mek, in one table.
#include "link/Frame.h"
#include "link/O_prot.h"
#include "link/ui/Bsi_fc.h"
#include "link/ui/FormConnect.h"
#include "platform/qt/messages.h"
#include "reader/Plimo.h"
#include "tests/support/pty_port.h"
#include "tests/support/qt/qt_helpers.h"
#include "tests/support/road_fixture.h"
#include "tests/support/sim_station.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace stationlink;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::SimDirection;
using testsupport::SimFrame;
using testsupport::SimStation;
using testsupport::SimVerdict;
using testsupport::StationFault;
using testsupport::WriteText;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint8_t kDeviceRequest = 0x88;
constexpr std::uint8_t kBlockRequest = 0x98;
constexpr std::uint8_t kSpeedChange = 0xA0;
const Bytes kSpeedUpFrame{0x9A, 0x00, 0x02, 0xA0, 0x04, 0xF8, 0x8A};

std::string Text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

struct Seen {
    std::uint8_t code;
    int baud;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
    *os << std::hex << "0x" << int(s.code) << std::dec << "@" << s.baud;
}

// A program folder with PLIMO.ini, a drive root and a current folder, all temporary; the port
// map holds COM5 with the information block behind it.
struct PlimoForm : ::testing::Test {
    PlimoForm() {
        WriteText(root / "prog" / "PLIMO.ini", "[port]\r\nname=COM5\r\n");
        ::setenv("STATIONLOG_DRIVE", (root / "drive").c_str(), 1);
        station.SetBlocks(154, 1, memory.blocks);
    }
    ~PlimoForm() override {
        form.reset();
        ::unsetenv("STATIONLOG_DRIVE");
    }

    fs::path Mail() const { return root / "drive" / "MailMEK"; }

    // `ownLineFailures`: a failing line goes to the window's own handling instead of `fatal`.
    void MakeForm(bool ownLineFailures = false) {
        form = std::make_unique<TFormConnect>(plimo::PlimoVariant(), root / "prog" / "plimo",
                                              root / "work", &timer);
        if (!ownLineFailures)
            form->Port().SetFatalHandler([this](std::string_view reason, int) { fatal = reason; });
    }

    // The idle moment of the event loop; counts the requests written.
    void Idle() {
        const bool sending = form->Link().state == kReadyToSend && form->Mek()->ready;
        form->ConnectAppIdle();
        if (sending && form->Link().state == kRequestSent)
            ++written;
    }

    // Nothing under way: no answer awaited that the station will send, no answer unconsumed.
    bool Quiet() const {
        const TFC_BSI* w = form->DownloadWindow();
        if (w && w->AnswerState() != 0)
            return false;
        if (form->Link().state != kRequestSent)
            return form->Link().state != kFrameReceived;
        const std::vector<SimFrame> requests = station.Requests();
        return written > 0 && requests.size() >= written &&
               requests[written - 1].verdict != SimVerdict::Answered;
    }

    void Pump() {
        QCoreApplication::processEvents();
        if (!Quiet())
            qttest::RunEventsFor(2ms);
    }

    // Runs the program's loop until `done` holds; it is looked at after every step.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = 8s) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < deadline.count()) {
            Pump();
            if (done())
                return true;
            Idle();
            if (done())
                return true;
            if (!Quiet())
                continue;
            if (const auto next = timer.NextTick()) {
                now = std::max(now, *next);
                if (timer.TakeTick())
                    form->TimerConnectTimer();
            }
        }
        return false;
    }

    void LoseAndRelink(bool afterDownload);

    bool Finished() const {
        const TFC_BSI* w = form->DownloadWindow();
        return w && w->Writer() && w->Writer()->State() == kWriterFinished;
    }

    std::vector<Seen> RequestsFrom(std::size_t first) const {
        std::vector<Seen> out;
        const std::vector<SimFrame> requests = station.Requests();
        for (std::size_t i = first; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].Address(), 154);
            out.push_back({requests[i].Code(), requests[i].baud});
        }
        return out;
    }

    testsupport::TempDir temp{"prog", "drive", "work"};
    const fs::path& root = temp.path();
    platform::ScriptedMessages messages;
    testsupport::PortMap map;
    testsupport::PtyPort pty{map, 5};
    testsupport::RoadMemory memory = testsupport::MakeRoadMemory();
    SimStation station{pty, {.devices = {154}}};
    std::int64_t now = 0;
    ManualTimer timer{[this] { return now; }};
    std::unique_ptr<TFormConnect> form;
    std::size_t written = 0;
    std::string fatal;
};

} // namespace

TEST_F(PlimoForm, WindowAndPortSetUpFromPlimoIni) {
    MakeForm();
    ASSERT_FALSE(form->ExitRequested());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("ПЛИМО (Установка связи с внешним устройством)"));
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(form->TypeCom->currentText(), QStringLiteral("COM5"));
    EXPECT_EQ(form->TypeInter->currentText(), QStringLiteral("RS-485"));
    EXPECT_EQ(form->TypeRts->currentText(), QStringLiteral("Высокий"));
    TRS& port = form->Port();
    EXPECT_EQ(port.DeviceName, "COM5");
    EXPECT_EQ(port.ReadTimeout, 100);
    EXPECT_EQ(port.WriteTimeout, 100);
    EXPECT_EQ(port.WriteBufSize, 100);
    EXPECT_EQ(port.BaudRate(), 9600);
    EXPECT_TRUE(port.Enabled());
    ASSERT_NE(form->Mek(), nullptr);
    EXPECT_EQ(form->Mek()->increase, 2); // Plimo's default
    EXPECT_EQ(form->Link().lastAnswerKind, 10);
    EXPECT_EQ(form->Core().Rules().pollPeriodMs, 1000);
}

// Both link programs end at start, naming their own settings file, when it is missing or has no
// section [port]; the port stays closed.
TEST(SettingsFile, MissingFileOrSectionEndsEitherProgram) {
    struct Program {
        const char* name;
        ConnectVariant (*variant)();
        const char* file;
        const char* message;
    };
    const Program programs[] = {
        {"plimo", plimo::PlimoVariant, "PLIMO.ini",
         "  Ошибка чтения файла PLIMO.ini! \nИнсталлируйте систему заново!"},
        {"mek", MekVariant, "MEK.INI",
         "  Ошибка чтения файла MEK.ini! \nИнсталлируйте систему заново!"},
    };
    const char* const settings[] = {nullptr, "[ports]\r\nname=COM5\r\n"};
    for (const Program& program : programs)
        for (const char* ini : settings) {
            SCOPED_TRACE(std::string(program.name) + ": " + (ini ? ini : "no file"));
            testsupport::TempDir temp{"prog", "drive", "work"};
            fs::create_symlink(fs::path(std::getenv("SL_BIN_DIR")) / "libkvint.so",
                               temp / "prog" / "libkvint.so");
            if (ini)
                WriteText(temp / "prog" / program.file, ini);
            testsupport::ScopedEnv drive{"STATIONLOG_DRIVE", (temp / "drive").string()};
            testsupport::InFolder cwd{temp / "work"};
            platform::ScriptedMessages messages;
            TFormConnect form(program.variant(), temp / "prog" / program.name, temp / "work");
            EXPECT_TRUE(form.ExitRequested());
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].text, program.message);
            EXPECT_EQ(messages.shown[0].caption, "ВНИМАНИЕ! ОШИБКА!");
            EXPECT_EQ(messages.shown[0].icon, platform::MsgIcon::Error);
            EXPECT_FALSE(form.Port().Enabled());
        }
}

// The whole download without an operator; the run counter wraps from 255 to 0 and the line
// stays at 115200 baud afterwards, so a second Start sends no speed change.
TEST_F(PlimoForm, DownloadsUnattendedAndStaysFast) {
    fs::create_directory(Mail());
    WriteText(Mail() / "Index.dat", "\xFF");
    MakeForm();
    form->show();
    ASSERT_TRUE(RunUntil([&] { return Finished(); }));
    TFC_BSI* w = form->DownloadWindow();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ПЛИМО"));
    EXPECT_FALSE(w->ClrBsi->isHidden());
    const std::vector<SimFrame> requests = station.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[1].bytes, kSpeedUpFrame);
    const std::size_t blocks = memory.blocks.size();
    std::vector<Seen> expected{{kDeviceRequest, 9600}, {kSpeedChange, 9600}};
    expected.insert(expected.end(), blocks, Seen{kBlockRequest, 115200});
    EXPECT_EQ(RequestsFrom(0), expected);
    const std::string content = Text(testsupport::JoinBlocks(memory.blocks));
    EXPECT_EQ(ReadText(Mail() / "Par_1234.255"), content);
    EXPECT_EQ(ReadText(Mail() / "Index.dat"), std::string(1, '\0'));
    EXPECT_EQ(w->ProcessPanel->text(), QStringLiteral("100"));
    EXPECT_TRUE(w->bbStart->isEnabled());

    // No speed change back: the link goes on polling at 115200 baud.
    const std::size_t done = station.Requests().size();
    ASSERT_TRUE(RunUntil([&] { return station.Requests().size() >= done + 2; }));
    EXPECT_EQ(RequestsFrom(done),
              (std::vector<Seen>{{kDeviceRequest, 115200}, {kDeviceRequest, 115200}}));
    EXPECT_EQ(form->Port().BaudRate(), 115200);
    EXPECT_EQ(w->SpeedFlag(), 4);

    const std::size_t again = station.Requests().size();
    w->bbStart->click();
    ASSERT_TRUE(RunUntil([&] { return Finished(); }));
    const std::vector<Seen> second = RequestsFrom(again);
    ASSERT_FALSE(second.empty());
    EXPECT_THAT(second,
                ::testing::Not(::testing::Contains(::testing::Field(&Seen::code, kSpeedChange))));
    EXPECT_EQ(second.back(), (Seen{kBlockRequest, 115200}));
    EXPECT_EQ(ReadText(Mail() / "Par_1234.0"), content);
    EXPECT_EQ(ReadText(Mail() / "Index.dat"), std::string(1, '\1'));
    EXPECT_TRUE(fatal.empty()) << fatal;
}

// Links planted in the download folder (a shared drive) under the counter's or the next data
// file's name: nothing is written through them, a box names the file, and the download still
// reaches a file of its own (as run 0 without the counter, under the next counter after a
// refused data file).
TEST_F(PlimoForm, LinksInTheDownloadFolderAreRefusedWithABox) {
    fs::create_directory(Mail());
    WriteText(root / "victim", "kept");
    fs::create_symlink(root / "victim", Mail() / "Index.dat");
    MakeForm();
    form->show();
    ASSERT_TRUE(RunUntil([&] { return Finished(); }));
    const std::string content = Text(testsupport::JoinBlocks(memory.blocks));
    EXPECT_EQ(ReadText(Mail() / "Par_1234.0"), content);
    auto shown = [&] {
        std::vector<std::string> texts;
        for (const auto& m : messages.shown)
            texts.push_back(m.text);
        return texts;
    };
    const std::string refused = ": это символьная ссылка, запись через неё запрещена";
    EXPECT_THAT(shown(), ::testing::ElementsAre("Ошибка записи файла " +
                                                (Mail() / "Index.dat").string() + refused));

    fs::remove(Mail() / "Index.dat");
    WriteText(Mail() / "Index.dat", "");
    fs::create_symlink(root / "victim", Mail() / "Par_1234.5");
    messages.shown.clear();
    TFC_BSI* w = form->DownloadWindow();
    w->bbStart->click();
    ASSERT_TRUE(RunUntil([&] { return Finished() && !messages.shown.empty(); }));
    EXPECT_THAT(shown(), ::testing::ElementsAre("Ошибка записи файла " +
                                                (Mail() / "Par_1234.5").string() + refused));
    EXPECT_TRUE(w->bbStart->isEnabled());
    w->bbStart->click();
    ASSERT_TRUE(RunUntil([&] { return Finished(); }));
    EXPECT_EQ(ReadText(Mail() / "Par_1234.6"), content);
    EXPECT_EQ(ReadText(root / "victim"), "kept");
    EXPECT_EQ(ReadText(Mail() / "Index.dat"), std::string(1, '\7'));
    EXPECT_TRUE(fatal.empty()) << fatal;
}

// A lost link restarts the search at 9600 baud and clears the speed flag; Start on the new
// link asks for the speed again.
void PlimoForm::LoseAndRelink(bool afterDownload) {
    MakeForm();
    form->show();
    if (afterDownload)
        ASSERT_TRUE(RunUntil([&] { return Finished(); }));
    else // the speed change is queued, not yet sent
        ASSERT_TRUE(RunUntil([&] { return form->DownloadWindow() != nullptr; }));
    TFC_BSI* w = form->DownloadWindow();
    EXPECT_EQ(w->SpeedFlag(), 4);

    station.Inject(StationFault::Silence);
    ASSERT_TRUE(RunUntil([&] { return form->Mek()->formOpened == 0; }));
    EXPECT_EQ(form->Port().BaudRate(), 9600);
    EXPECT_EQ(w->SpeedFlag(), 0);
    EXPECT_EQ(w->ErrPanel->text(), QStringLiteral("Нет ответа от внешнего устройства"));
    EXPECT_EQ(form->Mek()->Param().lastShownAnswer, kShowAgain);

    // The block answers again: the same window, and no new download until Start.
    const std::size_t before = station.Requests().size();
    station.ClearFaults();
    ASSERT_TRUE(RunUntil([&] { return form->Mek()->formOpened == 1; }));
    EXPECT_EQ(form->DownloadWindow(), w);
    w->bbStart->click();
    ASSERT_TRUE(RunUntil([&] { return Finished(); }));
    std::vector<Seen> after;
    for (const Seen& s : RequestsFrom(before))
        if (s.code != kDeviceRequest)
            after.push_back(s);
    std::vector<Seen> expected{{kSpeedChange, 9600}};
    expected.insert(expected.end(), memory.blocks.size(), Seen{kBlockRequest, 115200});
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(fatal.empty()) << fatal;
}

// The line never reached 115200 baud, yet the flag must not stay set: with it, Start would
// send no speed change and the download would run at 9600.
TEST_F(PlimoForm, LinkLostBeforeTheSpeedChangeIsAnswered) {
    LoseAndRelink(false);
}

TEST_F(PlimoForm, LinkLostAfterTheDownloadAtHighSpeed) {
    LoseAndRelink(true);
}

// The information block unplugged in the middle of a download (the pty's far end closed): a
// box names the port and the error and says where the blocks received so far are; the windows
// stay and the port stays closed until the operator opens one. The file holds the whole blocks
// that came. Another port then links again into the same window, and Start downloads it all.
TEST_F(PlimoForm, UnpluggedMidDownloadIsSaidAndTheWindowStaysForAnotherTry) {
    testsupport::PtyPort spare{map, 6}; // listed when the window is made
    MakeForm(true);
    form->show();
    const fs::path partial = Mail() / "Par_1234.0";
    const std::string content = Text(testsupport::JoinBlocks(memory.blocks));
    const std::size_t block = content.size() / memory.blocks.size();
    // The first block is stored; the request for the next one has not gone out yet.
    ASSERT_TRUE(RunUntil([&] { return fs::exists(partial) && fs::file_size(partial) > 0; }));
    station.Unplug();
    pty.closeMaster();
    ASSERT_TRUE(RunUntil([&] { return !messages.shown.empty(); }));

    const platform::Message& box = messages.shown[0];
    EXPECT_EQ(box.caption, "ВНИМАНИЕ! ОШИБКА!");
    EXPECT_EQ(box.icon, platform::MsgIcon::Error);
    EXPECT_THAT(box.text, ::testing::StartsWith("Связь через порт COM5 (" + pty.slavePath() +
                                                ") прервана: ошибка "));
    EXPECT_THAT(box.text, ::testing::HasSubstr(" (код 5: ошибка ввода-вывода).\n"));
    EXPECT_THAT(box.text, ::testing::EndsWith(
                              "\nБлоки, принятые до обрыва, сохранены в файле " + partial.string() +
                              ": они целые, и ИНФО их примет.\nПроверьте подключение "
                              "устройства и нажмите \"Изменить настройки\"."));
    EXPECT_EQ(ReadText(partial), content.substr(0, block));

    TFC_BSI* w = form->DownloadWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->Port().Enabled());
    EXPECT_EQ(w->ErrPanel->text(), QStringLiteral("Связь с портом прервана"));
    EXPECT_TRUE(w->bbStart->isEnabled());
    EXPECT_FALSE(w->bbStop->isEnabled());
    // The search goes on without a port: nothing more is said, nothing is written.
    const std::int64_t later = now + 10'000;
    RunUntil([&] { return now >= later; });
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(ReadText(partial), content.substr(0, block));

    SimStation other{spare, {.devices = {154}}};
    other.SetBlocks(154, 1, memory.blocks);
    form->TypeCom->setCurrentIndex(form->TypeCom->findText(QStringLiteral("COM6")));
    form->Button1->click();
    ASSERT_TRUE(RunUntil([&] { return form->Mek()->formOpened == 1; }));
    EXPECT_EQ(form->DownloadWindow(), w);
    EXPECT_FALSE(form->isVisible());
    w->bbStart->click();
    ASSERT_TRUE(RunUntil([&] { return Finished(); }));
    EXPECT_EQ(ReadText(Mail() / "Par_1234.1"), content);
    EXPECT_EQ(ReadText(partial), content.substr(0, block));
    EXPECT_EQ(messages.shown.size(), 1u);
    form.reset(); // before the spare port goes
}
