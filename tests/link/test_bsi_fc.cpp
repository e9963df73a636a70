// The download window under the offscreen platform, with the real queue, the real file writer
// and a real serial component on a pseudo-terminal.
#include "link/O_mek.h"
#include "link/Rs.h"
#include "link/ui/Bsi_fc.h"
#include "platform/qt/messages.h"
#include "tests/support/download_fixture.h"
#include "tests/support/link_fakes.h"
#include "tests/support/pty_port.h"
#include "tests/support/qt/shots.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace stationlink;
using namespace testsupport;
namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

std::string Text(const QLabel* label) {
    return label->text().toStdString();
}

// Real link objects around one download window. Members are destroyed in reverse order, so each
// one that holds a reference to another stands below it: queue after link, port after rs, and the
// temporary folder outlives them all.
struct BsiTest : ::testing::Test {
    testsupport::TempDir tmp;
    InFolder cwd{tmp.path()};
    testsupport::PortMap map;
    testsupport::PtyPort pty{map, 7};
    LinkState link;
    tCollectionCmd queue{link};
    tParam param;
    TRS rs;
    TrsConnectPort port{rs};
    platform::ScriptedMessages messages;
    // Declared last so that it goes first: its destruction still clears link.window and
    // link.writer, which must exist then.
    std::unique_ptr<TFC_BSI> window;

    // The device name and 9600 baud have to be set before Open(), which applies them to the
    // pseudo-terminal. FAIL() may only stand in a function returning void, hence its place inside
    // the handler's lambda.
    BsiTest() {
        rs.DeviceName = pty.name();
        rs.SetBaudRate(9600);
        rs.SetFatalHandler([](std::string_view reason, int) { FAIL() << reason; });
        rs.Open();
    }

    // As the connection window opens it: the device at `address` answered.
    TFC_BSI& Open(std::uint8_t address, BsiVariant variant = MekBsiVariant()) {
        // The link state is filled in before the window exists because the window depends on it:
        // address 77, for instance, hides the erase button of the MEK variant. Showing the window
        // is what starts the download, so after Open the queue already holds requests.
        link.flags = kLinked;
        link.deviceAddress = address;
        variant.download.folder = tmp / "MailMEK";
        window = std::make_unique<TFC_BSI>(BsiLink{link, queue, param, port}, variant);
        window->show();
        return *window;
    }

    // Returns the queued requests and empties the queue, so the next call sees only what was added
    // since. The qualified name is needed because this member hides the free function.
    std::vector<Queued> TakeQueue() { return testsupport::TakeQueue(queue); }

    // The link tells the window what arrived; the window's idle handler takes it.
    void Arrive(const Bytes& frame, std::uint8_t answerState) {
        // The frame goes in before the answer state, since the idle pass that reacts to the state
        // reads the frame. link.window must be set, so a window has to be open first.
        link.SetFrame(frame);
        link.window->SetAnswerState(answerState);
        QApplication::processEvents();
    }

    // The address is fixed at 154, so this suits only windows opened for that device. The status
    // is the frame's single data byte; 128 confirms a speed change.
    void Ack(std::uint8_t status) { Arrive(BuildFrame(154, 0x0B, Bytes{status}), kAnswerAck); }

    // The run counter as two bytes, low byte first: {1, 0} is the first run and {2, 0} the second.
    Bytes Counter() { return ReadBytes(tmp / "Index.dat"); }
};

TEST_F(BsiTest, OpeningStartsOneDownloadAndLaterActivationsDoNot) {
    TFC_BSI& w = Open(154);
    EXPECT_EQ(link.window, &w.Core());
    EXPECT_EQ(w.windowTitle().toStdString(), "Скачивание накопленной информации");
    // The speed request has to precede the first block request. The middle number tells the
    // direction: 4 asks for the high speed, 0 for the return to 9600.
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{10, 4, 11}, Queued{3, 1, 14}));
    EXPECT_EQ(w.SpeedFlag(), kSpeedHigh);
    EXPECT_EQ(Counter(), (Bytes{1, 0}));
    ASSERT_NE(w.Writer(), nullptr);
    EXPECT_EQ(link.writer, w.Writer());

    // Switching away and back must not start a second pass into the same file.
    w.FormActivate();
    QEvent activation(QEvent::ActivationChange);
    QApplication::sendEvent(&w, &activation);
    w.hide();
    w.show();
    EXPECT_TRUE(TakeQueue().empty());
    EXPECT_EQ(Counter(), (Bytes{1, 0}));

    // Start does begin a new download, with a new run counter.
    w.bbStart->click();
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{10, 4, 11}, Queued{3, 1, 14}));
    EXPECT_EQ(Counter(), (Bytes{2, 0}));
}

TEST_F(BsiTest, FirstRequestOnTheLineIsTheSpeedChange) {
    Open(154);
    testsupport::RecordingPort line;
    tMEK mek(link, queue, line, nullptr, 1, 1);
    link.flags = kLinked;
    mek.SetAddress(154);
    std::uint8_t code = 0;
    mek.SendCommand(code);
    ASSERT_EQ(line.written.size(), 1u);
    const Bytes& f = line.written[0];
    // Eight bytes: address 0x9A (154), the length 00 02, the two counted bytes A0 04, two of CRC
    // and one padding byte. The 04 is the middle number of the queued speed request.
    ASSERT_EQ(f.size(), 8u);
    EXPECT_THAT(Bytes(f.begin(), f.begin() + 5), ElementsAre(0x9A, 0x00, 0x02, 0xA0, 0x04));
}

TEST_F(BsiTest, BlocksArrivingThroughTheIdleHandlerAreStoredAndShown) {
    TFC_BSI& w = Open(154);
    TakeQueue();
    const auto blocks = Blocks(3, 42);
    link.state = kAnswerDone;
    // The last argument is the number of blocks still to come, so 2 with the first block gives a
    // total of 3. The 42 given to Blocks ends up in the file name.
    Arrive(BlockFrame(154, blocks[0], 2), kAnswerBlock);
    EXPECT_EQ(w.AnswerState(), kAnswerNone);
    // Taking the block must also release the link from kAnswerDone, or the next request could not
    // go out.
    EXPECT_EQ(link.state, kReadyToSend);
    EXPECT_EQ(Text(w.InPanel), "Передаю накопленную информацию");
    EXPECT_EQ(Text(w.OutFPanel), (tmp / "MailMEK" / "Par_42.0").string());
    EXPECT_EQ(Text(w.RestBuf), "2");
    // One block of three shows 34, not 33: the remaining share is cut to a whole number, 2 * 100 /
    // 3 = 66, and taken from 100.
    EXPECT_EQ(Text(w.ProcessPanel), "34");
    EXPECT_EQ(w.ProgressBar->maximum(), 3);
    EXPECT_EQ(w.ProgressBar->value(), 1);
    EXPECT_FALSE(w.bbStart->isEnabled());
    EXPECT_FALSE(w.bbReStart->isEnabled());
    EXPECT_TRUE(w.bbStop->isEnabled());
    EXPECT_FALSE(w.SaveMesto->isEnabled());
    // Each stored block with more to come queues the request for the next one, without asking for
    // the speed again.
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{3, 1, 14}));

    Arrive(BlockFrame(154, blocks[1], 1), kAnswerBlock);
    Arrive(BlockFrame(154, blocks[2], 0), kAnswerBlock);
    EXPECT_EQ(ReadBytes(tmp / "MailMEK" / "Par_42.0"), testsupport::JoinBlocks(blocks));
    EXPECT_EQ(Text(w.ProcessPanel), "100");
    EXPECT_TRUE(w.bbStart->isEnabled());
    EXPECT_FALSE(w.bbReStart->isEnabled());
    EXPECT_FALSE(w.bbStop->isEnabled());
    EXPECT_TRUE(w.SaveMesto->isEnabled());
    EXPECT_EQ(w.SpeedFlag(), 0);
    // Only the last entry is compared, because the request queued after the second block is still
    // in front of it.
    EXPECT_EQ(TakeQueue().back(), (Queued{10, 0, 11}));
}

TEST_F(BsiTest, StopThenContinueResumesBehindTheLastStoredBlock) {
    TFC_BSI& w = Open(154);
    TakeQueue();
    const auto blocks = Blocks(4);
    Arrive(BlockFrame(154, blocks[0], 3), kAnswerBlock);
    // Stop only marks the request. The block already under way is still stored when it arrives,
    // and only then does the transfer end and Continue become available.
    w.bbStop->click();
    Arrive(BlockFrame(154, blocks[1], 2), kAnswerBlock);
    EXPECT_TRUE(w.bbReStart->isEnabled());
    TakeQueue();

    w.bbReStart->click();
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{10, 4, 11}, Queued{3, 1, 14}));
    // Two blocks are stored, so the resumed request starts at 512, which is 256 for each block
    // counted from 0. A smaller base would store a block twice, a larger one would leave a gap in
    // the file.
    EXPECT_EQ(w.Writer()->GetRequest().base, 512);
    Arrive(BlockFrame(154, blocks[2], 1), kAnswerBlock);
    Arrive(BlockFrame(154, blocks[3], 0), kAnswerBlock);
    EXPECT_EQ(ReadBytes(tmp / "MailMEK" / "Par_7.0"), testsupport::JoinBlocks(blocks));
}

TEST_F(BsiTest, AnAnswerIsNamedOnceUntilTheSpeedMessage) {
    TFC_BSI& w = Open(154);
    Ack(0);
    EXPECT_EQ(Text(w.InPanel), "Команда от МЕК получена");
    EXPECT_EQ(w.InPanel->palette().color(QPalette::WindowText), QColor(0x00, 0x80, 0x80));
    // Emptied by hand so that a repeated naming would be visible.
    w.InPanel->clear();
    Ack(0);
    EXPECT_EQ(Text(w.InPanel), ""); // the same code is not named again
    Ack(128);
    EXPECT_EQ(Text(w.InPanel), "Скорость обмена по RS изменена");
    // The speed message resets the remembered answer, which is why code 0 is named again below
    // although it was named before.
    EXPECT_EQ(param.lastShownAnswer, kShowAgain);
    Ack(0);
    EXPECT_EQ(Text(w.InPanel), "Команда от МЕК получена");
}

TEST_F(BsiTest, SpeedAcknowledgementReopensThePortAtTheAskedSpeed) {
    TFC_BSI& w = Open(154);
    ASSERT_EQ(pty.baud(), 9600);
    Ack(128);
    EXPECT_EQ(rs.BaudRate(), 115200);
    EXPECT_TRUE(rs.Enabled());
    EXPECT_EQ(pty.baud(), 115200);
    Ack(7); // another status changes nothing
    EXPECT_EQ(pty.baud(), 115200);
    // The download ends (the speed flag drops) and the return to 9600 is acknowledged.
    Arrive(BlockFrame(154, Blocks(1)[0], 0), kAnswerBlock);
    EXPECT_EQ(w.SpeedFlag(), 0);
    // The same status 128 now leads to 9600: the speed flag, not the status, decides which speed
    // the port is reopened at.
    Ack(128);
    EXPECT_EQ(pty.baud(), 9600);
}

TEST_F(BsiTest, AltShortcutsReachTheButtonsFromAnyControl) {
    TFC_BSI& w = Open(154);
    TakeQueue();
    w.Mesto->setText("x");
    // Stop is disabled before the first block: nothing happens.
    QTest::keyClick(w.Mesto, Qt::Key_J, Qt::AltModifier);
    EXPECT_FALSE(w.Writer()->StopRequested());
    EXPECT_EQ(w.Mesto->text().toStdString(), "x");

    // The first block enables Stop, so the same shortcut now works, and from another field.
    Arrive(BlockFrame(154, Blocks(3)[0], 2), kAnswerBlock);
    QTest::keyClick(w.Skv, Qt::Key_J, Qt::AltModifier);
    EXPECT_TRUE(w.Writer()->StopRequested());

    TakeQueue();
    // The key goes to the Start button, yet the erase request is queued: the shortcut belongs to
    // the window, not to the focused control.
    QTest::keyClick(w.bbStart, Qt::Key_B, Qt::AltModifier);
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{9, 0, 11}));
    // On a Russian layout the key carries the caption's underlined letter (a button click
    // that comes a moment later).
    QKeyEvent cyrillic(QEvent::KeyPress, 0x0418, Qt::AltModifier, QStringLiteral("и"));
    QApplication::sendEvent(w.Kust, &cyrillic);
    // The click comes from a timer, so events are processed until the request shows up in the
    // queue.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        QApplication::processEvents();
        return queue.Count() > 0;
    }));
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{9, 0, 11}));

    QTest::keyClick(&w, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(w.Mesto->text().isEmpty());
    // Without Alt a key is typed as usual.
    QTest::keyClick(w.Mesto, Qt::Key_F);
    EXPECT_EQ(w.Mesto->text().toStdString(), "f");
}

TEST_F(BsiTest, ConverterHasNoEraseButton) {
    TFC_BSI& w = Open(77);
    TakeQueue();
    EXPECT_TRUE(w.ClrBsi->isHidden());
    QTest::keyClick(&w, Qt::Key_B, Qt::AltModifier);
    EXPECT_TRUE(TakeQueue().empty());
}

TEST_F(BsiTest, SaveMestoAppendsTheTrimmedNamesAndWaitsForTheNextDownload) {
    TFC_BSI& w = Open(154);
    w.Mesto->setText("  Самотлор ");
    w.Kust->setText("12");
    w.Skv->setText(" 7");
    QTest::keyClick(w.Kust, Qt::Key_V, Qt::AltModifier);
    EXPECT_FALSE(w.SaveMesto->isEnabled());
    const Bytes file = ReadBytes(tmp / "MailMEK" / "Setup_0.0");
    // Each name is a length byte, its characters in a one-byte encoding and a zero; the length
    // counts the zero. Trimmed, the names take 1+8+1, 1+2+1 and 1+1+1 bytes, 17 together, and the
    // first length is 8 + 1 = 9.
    ASSERT_EQ(file.size(), 1u + 8 + 1 + 1 + 2 + 1 + 1 + 1 + 1);
    EXPECT_EQ(file[0], 9);
    EXPECT_THAT(Bytes(file.end() - 3, file.end()), ElementsAre(2, '7', 0));
    w.BitBtn3->click();
    EXPECT_TRUE(w.Kust->text().isEmpty());
}

TEST_F(BsiTest, WriteFailureIsShownAndEndsTheTransfer) {
    TFC_BSI& w = Open(154);
    TakeQueue();
    // A folder under the name of the data file makes opening that file for writing fail.
    fs::create_directories(tmp / "MailMEK" / "Par_7.0");
    Arrive(BlockFrame(154, Blocks(2)[0], 1), kAnswerBlock);
    QApplication::processEvents();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_THAT(messages.shown[0].text, ::testing::HasSubstr("Par_7.0"));
    EXPECT_THAT(Text(w.ErrPanel), ::testing::HasSubstr("Par_7.0"));
    EXPECT_TRUE(w.bbStart->isEnabled());
    EXPECT_FALSE(w.bbStop->isEnabled());
    // One block was still to come, but after the failure only the return to the normal speed is
    // queued.
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{10, 0, 11}));
}

TEST_F(BsiTest, ProgressWithAWrappedTotalShowsNoBogusPercent) {
    TFC_BSI& w = Open(154);
    // With 65535 blocks left, the total of 65536 wraps to 0 in 16 bits. The percentage must then
    // stay 0 instead of being divided by that total.
    w.ShowProgress(0, 65535);
    EXPECT_EQ(Text(w.ProcessPanel), "0");
    EXPECT_EQ(Text(w.RestBuf), "65535");
    w.ShowProgress(3, 1);
    EXPECT_EQ(Text(w.ProcessPanel), "67");
}

TEST_F(BsiTest, ClosingLeavesModalResult99ForTheConnectionWindow) {
    TFC_BSI& w = Open(154);
    // The spy must be connected before close(), or the signal would be missed.
    QSignalSpy closed(&w, &TFC_BSI::closedWith);
    w.close();
    EXPECT_EQ(w.ModalResult(), kModalClosed);
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed[0][0].toInt(), 99);
    // Closing leaves the window attached, because the connection state machine reads the modal
    // result through link.window to end the program. Only destruction clears the pointers.
    EXPECT_EQ(link.window, &w.Core());
    window.reset();
    EXPECT_EQ(link.window, nullptr);
    EXPECT_EQ(link.writer, nullptr);
}

TEST_F(BsiTest, PlimoAsksForTheSpeedOnlyOnceAndStaysFast) {
    TFC_BSI& w = Open(154, PlimoBsiVariant());
    EXPECT_EQ(w.windowTitle().toStdString(), "ПЛИМО");
    EXPECT_EQ(w.bbStop->text().toStdString(), "&Остановить ");
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{5, 4, 6}, Queued{3, 1, 7}));
    // This variant keeps its counter in the download folder, as a single byte.
    EXPECT_EQ(ReadBytes(tmp / "MailMEK" / "Index.dat"), (Bytes{1}));
    Arrive(BlockFrame(154, Blocks(1)[0], 0), kAnswerBlock);
    EXPECT_EQ(w.SpeedFlag(), kSpeedHigh);
    EXPECT_TRUE(TakeQueue().empty());
    w.bbStart->click();
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{3, 1, 7}));
    // Continue is disabled after a complete download, so it is enabled by hand to reach its click
    // handler.
    w.bbReStart->setEnabled(true);
    w.bbReStart->click();
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{3, 1, 7}));
}

// Each text sits whole in its place with the fonts of this system: the window grows to hold a
// long answer or a long path of the file being written.
TEST_F(BsiTest, TextsFitTheirPlaces) {
    // Built without Open(), which would replace the long folder path with its own short one.
    BsiVariant variant = PlimoBsiVariant();
    link.deviceAddress = 154;
    const fs::path folder = tmp / "домашняя_папка_оператора" / "stationlog-try" / "MailMEK";
    // Only the parents are created here; the MailMEK folder itself is left to the download.
    fs::create_directories(folder.parent_path());
    variant.download.folder = folder;
    window = std::make_unique<TFC_BSI>(BsiLink{link, queue, param, port}, variant);
    window->show();
    TFC_BSI& w = *window;
    // Checks every line of the label separately and asks for half the width of an "x" to spare.
    // Events are processed first so that the layout has caught up with the new text.
    auto fits = [](const QLabel* label) {
        QApplication::processEvents();
        const QFontMetrics metrics(label->font());
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            if (metrics.horizontalAdvance(line) + metrics.horizontalAdvance(QLatin1Char('x')) / 2 >
                label->contentsRect().width())
                return testing::AssertionFailure()
                       << line.toStdString() << " is wider than " << label->contentsRect().width();
        return testing::AssertionSuccess();
    };
    Ack(128);
    EXPECT_EQ(Text(w.InPanel), "Скорость обмена по RS изменена");
    EXPECT_TRUE(fits(w.InPanel));
    Arrive(BlockFrame(154, Blocks(2, 1234)[0], 1), kAnswerBlock);
    // The window breaks a long path into lines; the breaks are taken out of a copy before
    // comparing.
    EXPECT_EQ(w.OutFPanel->text().remove(QLatin1Char('\n')).toStdString(),
              (folder / "Par_1234.0").string());
    EXPECT_TRUE(fits(w.OutFPanel));
    EXPECT_TRUE(fits(w.InPanel));
    EXPECT_TRUE(qttest::SaveShot(&w, "plimo_download.png"));
}

TEST_F(BsiTest, PlimoShowsTheEraseButtonForEveryDevice) {
    // With address 77 the MEK variant hides this button; here it stays, and its request carries
    // this variant's own numbers.
    TFC_BSI& w = Open(77, PlimoBsiVariant());
    TakeQueue();
    EXPECT_FALSE(w.ClrBsi->isHidden());
    w.ClrBsi->click();
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{4, 0, 6}));
}

} // namespace
