/*
 * Plays both ends of an exchange against one tMEK: requests are caught by a recording port,
 * answers are handed in as ready frames, and the window and the writer are fakes. The queue, the
 * tMEK and the tests share one LinkState, so each judgement is read back from its state, flags and
 * retry counter, from what is left in the queue and from what the fakes noted. SendCommand()
 * leaves a command in the queue, and the answer decides whether it goes, stays for another try or
 * is dropped. Tests that need an established link must therefore link first and queue their own
 * command afterwards.
 */
#include "link/Frame.h"
#include "link/O_mek.h"
#include "tests/support/link_fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace stationlink;
using Bytes = std::vector<std::uint8_t>;

namespace {

using FakePort = testsupport::RecordingPort;
using testsupport::FakeWindow;
using testsupport::FakeWriter;

// The status is the only data byte, so the length field is 2 and the whole frame takes 7 bytes,
// with no padding behind the CRC.
Bytes Ack(std::uint8_t address, std::uint8_t status, std::uint8_t code = 0x0B) {
    return BuildFrame(address, code, Bytes{status});
}

// The data is filler, since only the code and the size matter to these tests. With 530 bytes the
// length field reads 531 and the frame is 536 bytes long.
Bytes Answer(std::uint8_t address, std::uint8_t code, std::size_t dataSize) {
    return BuildFrame(address, code, Bytes(dataSize, 0x11));
}

// The data bytes of a sent request, which must be a whole frame with its CRC.
Bytes DataOf(const Bytes& sent) {
    if (!FrameIntact(sent))
        return {0xEE}; // never a request's data: shows up in the comparison
    // Data starts behind the address, two length bytes and the code, and ends before the two CRC
    // bytes; counting from FrameLength() keeps padding out. For a 7-byte frame that is offset 4 up
    // to 5, one byte. The check above must come first, because the optional length is dereferenced
    // here.
    return Bytes(sent.begin() + 4,
                 sent.begin() + static_cast<std::ptrdiff_t>(*FrameLength(sent)) - 2);
}

// Takes its first argument by value, so the caller's frame stays as it was; used to put padding
// behind an expected frame.
Bytes Cat(Bytes a, std::initializer_list<std::uint8_t> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class MekTest : public ::testing::Test {
protected:
    // Builds a new tMEK on the same link, queue and port, so a test may call it again after
    // SetUp() to switch to other padding, dictionary or rules. The new object is constructed
    // before the old one is destroyed.
    void Make(std::uint8_t increase = 1, Dictionary dict = MekDictionary(),
              LinkRules rules = MekRules()) {
        mek = std::make_unique<tMEK>(link, queue, port,
                                     std::make_unique<tParam>(std::move(dict), "/start"), 0,
                                     increase, std::move(rules));
    }
    void SetUp() override { Make(); }

    // Returns the frame as written, padding included, and keeps the CRC and the code that
    // SendCommand() reported. With an empty queue SendCommand() queues a default request itself,
    // so there is a frame to return then too.
    Bytes Send() {
        std::uint8_t code = 0;
        crc = mek->SendCommand(code);
        lastCode = code;
        return port.written.back();
    }
    // Goes straight to CheckAnswer(), past the state handling of ReceiveAnswer(). True only says
    // that the exchange counts as answered: under the default rules a bad CRC or an unknown code
    // gives true as well.
    bool Judge(const Bytes& frame) {
        link.SetFrame(frame);
        return mek->CheckAnswer();
    }
    // Linked to `address` with an empty queue, as after the first acknowledgement.
    void Linked(std::uint8_t address) {
        // Set by hand, because Judge() does not pass through ReceiveAnswer(), which sets it on the
        // first acknowledgement.
        mek->initialised = 1;
        // Answer kind 11 is what an acknowledgement satisfies, so the next line takes this command
        // off again. The queue has to be empty on entry, or another command would be judged in its
        // place. A failing ASSERT leaves only this helper, not the calling test.
        queue.Add(0, 0, 11, 0);
        ASSERT_TRUE(Judge(Ack(address, 0)));
        ASSERT_TRUE(link.Linked());
    }
    // Linked, with `window` open and a block request waiting.
    void Downloading(FakeWindow& window) {
        Linked(kInfoBlockAddress);
        // The window is attached after linking, so the acknowledgement that made the link leaves
        // no trace in it.
        link.window = &window;
        queue.Add(3, 1, 14, 0);
    }

    // Declared first because the queue is built on it; members are destroyed in reverse order, so
    // the tMEK goes before the link, queue and port it was given.
    LinkState link;
    tCollectionCmd queue{link};
    FakePort port;
    std::unique_ptr<tMEK> mek;
    std::uint16_t crc = 0;
    std::uint8_t lastCode = 0;
};

} // namespace

// Add() takes command, parameter, expected answer kind and value, in that order. Deleting the
// front command also sets the shared retry counter to 0, which is why the queue needs the
// LinkState.
TEST(Queue, FirstInFirstOutAndRetryReset) {
    LinkState link;
    tCollectionCmd q(link);
    q.Add(7, 45, 12, 0x1234);
    q.Add(0, 0, 11, 0);
    EXPECT_EQ(q.Count(), 2u);
    EXPECT_EQ(q.GetCommand(0), 7);
    EXPECT_EQ(q.GetParam(0), 45);
    EXPECT_EQ(q.GetAnswer(0), 12);
    EXPECT_EQ(q.GetValue(0), 0x1234);
    link.retries = 3;
    q.DeleteFirst();
    EXPECT_EQ(link.retries, 0);
    EXPECT_EQ(q.GetCommand(0), 0);
    q.Clear();
    link.retries = 2;
    q.DeleteFirst();
    EXPECT_EQ(q.Count(), 0u);
    EXPECT_EQ(link.retries, 0) << "an empty queue still resets the counter";
}

// The shared state is made dirty first, so the test sees the constructor clear it and not merely
// the initial values of a fresh LinkState.
TEST_F(MekTest, ConstructionClearsSharedState) {
    link.state = kFrameReceived;
    link.flags = 3;
    link.deviceAddress = 77;
    Make(2);
    EXPECT_EQ(link.state, kRequestSent);
    EXPECT_EQ(link.flags, 0);
    EXPECT_EQ(link.deviceAddress, 0);
    EXPECT_EQ(mek->ready, 1);
    EXPECT_EQ(mek->initialised, 0);
    EXPECT_EQ(mek->increase, 2);
}

// An empty queue makes SendCommand() queue a request of its own: 0x94 waiting for answer kind 13
// at the controller, 0x88 waiting for kind 11 at the other two addresses.
TEST_F(MekTest, DefaultRequestDependsOnAddress) {
    mek->SetAddress(kControllerAddress);
    EXPECT_EQ(Send(), (Bytes{0x36, 0x00, 0x01, 0x94, 0xBD, 0x72, 0x00}));
    EXPECT_EQ(crc, 0xBD72);
    EXPECT_EQ(lastCode, 0x94);
    EXPECT_EQ(mek->Param().lastRequestCode, 0x94);
    ASSERT_EQ(queue.Count(), 1u);
    EXPECT_EQ(queue.GetCommand(0), 2);
    EXPECT_EQ(queue.GetAnswer(0), 13);

    for (std::uint8_t address : {kConverterAddress, kInfoBlockAddress}) {
        // The default request is still waiting for its answer; without clearing, it would go out
        // again instead of a newly chosen one.
        queue.Clear();
        mek->SetAddress(address);
        const Bytes frame = Send();
        EXPECT_EQ(frame, Cat(BuildFrame(address, 0x88, {}), {0x00}));
        EXPECT_EQ(queue.GetCommand(0), 0);
        EXPECT_EQ(queue.GetAnswer(0), 11);
    }
}

// The purge has to come before the write: it empties both directions, so bytes left from an
// earlier exchange cannot mix with the new one. Sending also moves the state from kReadyToSend to
// kRequestSent.
TEST_F(MekTest, SendPurgesThenWritesAndShowsTheCommand) {
    FakeWindow window(WindowKind::Download);
    link.window = &window;
    link.state = kReadyToSend;
    mek->SetAddress(kInfoBlockAddress);
    queue.Add(9, 0, 11, 0);
    Send();
    EXPECT_EQ(port.log, (std::vector<std::string>{"purge in out", "write"}));
    EXPECT_EQ(link.state, kRequestSent);
    EXPECT_EQ(window.command, "Стереть информацию БСИ");
    EXPECT_EQ(queue.Count(), 1u) << "the command waits for its answer";

    window.command.clear();
    window.modal = kModalClosed;
    // The unanswered command is still at the front, so this sends it a second time; only the
    // window's text stays untouched.
    Send();
    EXPECT_EQ(window.command, "") << "a closing window is left alone";
}

// Command 3 takes its position from link.writer at the moment of sending. Without a writer it
// leaves the queue and another request is sent in its place.
TEST_F(MekTest, BlockRequestCarriesWriterPosition) {
    mek->SetAddress(kInfoBlockAddress);
    queue.Add(3, 1, 14, 0);
    const Bytes dropped = Send();
    ASSERT_GT(dropped.size(), 3u);
    EXPECT_NE(dropped[3], 0x98) << "without a writer there is no position: the request goes";
    EXPECT_NE(queue.GetCommand(0), 3);

    queue.Clear();
    queue.Add(3, 1, 14, 0);
    FakeWriter writer;
    // The parameter 1 goes first, then the position with high bytes first: 0x05, 0x1234 and 0x0102
    // become 05 12 34 01 02. Three zero bytes fill the data up to nine.
    writer.request = {0x05, 0x1234, 0x0102};
    link.writer = &writer;
    FakeWindow window(WindowKind::Download);
    link.window = &window;
    EXPECT_EQ(DataOf(Send()), (Bytes{0x01, 0x05, 0x12, 0x34, 0x01, 0x02, 0x00, 0x00, 0x00}));
}

TEST_F(MekTest, RequestDataByKind) {
    mek->SetAddress(kControllerAddress);
    const struct {
        std::uint8_t kind, param;
        std::uint16_t value;
        Bytes data;
    } cases[] = {
        {4, 1, 0, {0x01}},                 // rotation
        {10, 4, 0, {0x04}},                // speed change to 115200
        {10, 0, 0, {0x00}},                // and back
        {5, 16, 0, {}},                    // start: no data byte at all
        {5, 0, 0, {}},                     //
        {7, 45, 0x0106, {45, 0x01, 0x06}}, // set point number and value
        {6, 9, 9, {}},                     // stop
    };
    // The kind decides the data: 4 and 10 send the parameter alone, 5 and 6 send nothing, and 7
    // sends the parameter and then the value, high byte first, so 0x0106 gives 01 06.
    for (const auto& c : cases) {
        queue.Clear();
        queue.Add(c.kind, c.param, 11, c.value);
        const Bytes sent = Send();
        EXPECT_EQ(DataOf(sent), c.data) << int(c.kind) << " " << int(c.param);
        // Padding is not counted in the frame's length: a stop request is 6 bytes long and 7 are
        // written. For a frame too short to have a length, value_or(0) makes the comparison fail
        // instead of reading an empty optional.
        EXPECT_EQ(FrameLength(sent).value_or(0) + 1, sent.size()) << "one padding byte";
    }
}

// The box is named by the command's parameter, here "44". The first Send() leaves the command
// queued, so the second repeats it with the editor page active.
TEST_F(MekTest, SetpointChangeUnchecksEditorBoxOnlyOnItsPage) {
    FakeWindow panel(WindowKind::Panel);
    link.window = &panel;
    mek->SetAddress(kControllerAddress);
    queue.Add(7, 44, 12, 1234);
    Send();
    EXPECT_TRUE(panel.unchecked.empty());
    panel.editorActive = true;
    Send();
    EXPECT_EQ(panel.unchecked, (std::vector<std::string>{"44"}));
}

// The request goes to the information block although the converter is addressed. Length 2 covers
// the code and one data byte, and Make(2) puts two padding bytes behind the CRC.
TEST_F(MekTest, PlimoSpeedChangeGoesToInfoBlock) {
    Make(2, PlimoDictionary(), PlimoRules());
    mek->SetAddress(kConverterAddress);
    queue.Add(5, 4, 6, 0);
    EXPECT_EQ(Send(), (Bytes{0x9A, 0x00, 0x02, 0xA0, 0x04, 0xF8, 0x8A, 0x00, 0x00}));
    queue.Clear();
    EXPECT_EQ(Send()[3], 0x88);
    // This dictionary numbers the answer kinds differently: an acknowledgement is kind 6 here and
    // 11 in the default one.
    EXPECT_EQ(queue.GetAnswer(0), 6);
}

// Before initialisation an echoed 0x88 request is no sign of a device and leaves the state alone.
// The first acknowledgement does count: it sets initialised, gives its address and fills the retry
// counter.
TEST_F(MekTest, EarlyAnswerBeforeInitialisation) {
    link.state = kRestartPending;
    link.SetFrame(BuildFrame(kInfoBlockAddress, 0x88, {})); // an echoed request
    EXPECT_EQ(mek->ReceiveAnswer(), kRestartPending);
    EXPECT_EQ(mek->initialised, 0);
    EXPECT_EQ(mek->GetAddress(), kInfoBlockAddress);

    link.SetFrame(Ack(kConverterAddress, 0));
    EXPECT_EQ(mek->ReceiveAnswer(), kEarlyAnswer);
    EXPECT_EQ(link.state, kEarlyAnswer);
    EXPECT_EQ(mek->initialised, 1);
    EXPECT_EQ(mek->GetAddress(), kConverterAddress);
    EXPECT_EQ(link.retries, kRetries);
}

TEST_F(MekTest, ReceiveAnswerMapsJudgementToState) {
    mek->initialised = 1;
    link.SetFrame(Ack(kInfoBlockAddress, 0));
    queue.Add(0, 0, 11, 0);
    EXPECT_EQ(mek->ReceiveAnswer(), kAnswerDone);
    // With no retries left, the next wrong answer drops the command. It has to be set after the
    // first answer, since a right answer refills the counter.
    link.retries = 0;
    queue.Add(3, 1, 14, 0);
    link.SetFrame(Ack(kInfoBlockAddress, 0));
    EXPECT_EQ(mek->ReceiveAnswer(), kRequestSent) << "last retry dropped the only command";
    EXPECT_EQ(link.state, kRequestSent);
}

// The request went to the controller, but the link takes the address from the answer. Code 0x77
// serves as an acknowledgement just like 0x0B, and only the front command is removed.
TEST_F(MekTest, LinksToWhateverAddressAcknowledges) {
    mek->SetAddress(kControllerAddress);
    queue.Add(0, 0, 11, 0);
    queue.Add(9, 0, 11, 0);
    Send();
    EXPECT_TRUE(Judge(Ack(kInfoBlockAddress, 0, 0x77)));
    EXPECT_TRUE(link.Linked());
    EXPECT_EQ(mek->GetAddress(), kInfoBlockAddress);
    EXPECT_EQ(link.deviceAddress, kInfoBlockAddress);
    EXPECT_EQ(link.state, kAnswerDone);
    EXPECT_EQ(link.retries, kRetries);
    ASSERT_EQ(queue.Count(), 1u);
    EXPECT_EQ(queue.GetCommand(0), 9);
}

// A whole, correct data block is still ignored before the link exists: the window gets nothing and
// the command waits on, though the exchange counts as answered.
TEST_F(MekTest, OnlyAnAcknowledgementLinks) {
    queue.Add(0, 0, 11, 0);
    FakeWindow window(WindowKind::Download);
    link.window = &window;
    EXPECT_TRUE(Judge(Answer(kInfoBlockAddress, 0x68, 530)));
    EXPECT_FALSE(link.Linked());
    EXPECT_EQ(window.answerState, 0);
    EXPECT_EQ(queue.Count(), 1u);
}

TEST_F(MekTest, AnswerStateByKind) {
    struct Case {
        Bytes frame;
        WindowKind window;
        std::uint8_t state;
    };
    // Acknowledgements and data blocks reach both kinds of window; setpoints and passwords reach
    // the panel but not the download window. Status 128 is accepted as an acknowledgement like 0.
    const Case cases[] = {
        {Ack(kControllerAddress, 0), WindowKind::Panel, kAnswerAck},
        {Ack(kInfoBlockAddress, 128), WindowKind::Download, kAnswerAck},
        {Answer(kControllerAddress, 0x6C, 45), WindowKind::Panel, kAnswerSetpoints},
        {Answer(kControllerAddress, 0x6C, 45), WindowKind::Download, 0},
        {Answer(kControllerAddress, 0x64, 99), WindowKind::Panel, kAnswerParameters},
        {Answer(kConverterAddress, 0x73, 23), WindowKind::Download, 0},
        {Answer(kControllerAddress, 0x68, 530), WindowKind::Panel, kAnswerBlock},
        {Answer(kInfoBlockAddress, 0x68, 530), WindowKind::Download, kAnswerBlock},
        {Answer(kControllerAddress, 0x70, 4), WindowKind::Panel, kAnswerPasswords},
        {Answer(kControllerAddress, 0x70, 4), WindowKind::Download, 0},
    };
    // Linking leaves the queue empty, so no expected kind stands against the answers below and
    // each is judged by its own code.
    Linked(kControllerAddress);
    for (const Case& c : cases) {
        FakeWindow window(c.window);
        link.window = &window;
        EXPECT_TRUE(Judge(c.frame));
        EXPECT_EQ(window.answerState, c.state) << std::hex << int(c.frame[3]);
    }
    // The flags gather over the whole table: setpoints add their own flag and no answer takes the
    // link away.
    EXPECT_EQ(link.flags, kLinked | kSetpointsReceived);
}

// The same 0x64 answer ends the writer's transfer only while the panel shows its download page; on
// its other pages the writer is left running.
TEST_F(MekTest, ControllerParametersEndTransferOnlyOnDownloadPage) {
    FakeWriter writer;
    link.writer = &writer;
    FakeWindow panel(WindowKind::Panel);
    Linked(kControllerAddress);
    link.window = &panel;
    Judge(Answer(kControllerAddress, 0x64, 99));
    EXPECT_EQ(writer.stops, 0);
    panel.downloadPage = true;
    Judge(Answer(kControllerAddress, 0x64, 99));
    EXPECT_EQ(writer.stops, 1);

    FakeWindow download(WindowKind::Download);
    link.window = &download;
    mek->StopTransfer();
    EXPECT_EQ(writer.stops, 2) << "the download window always lets a lost link end it";
    link.window = nullptr;
    mek->StopTransfer();
    EXPECT_EQ(writer.stops, 2);
}

// Status 99 is shown to the panel as an acknowledgement but finishes nothing: the command stays
// and the counter keeps its 2, so it is not taken as a wrong answer either. Status 0 then removes
// the command.
TEST_F(MekTest, TestingStatusKeepsCommandWhilePanelIsOpen) {
    FakeWindow panel(WindowKind::Panel);
    Linked(kControllerAddress);
    link.window = &panel;
    queue.Add(5, 0, 11, 0);
    link.retries = 2;
    EXPECT_TRUE(Judge(Ack(kControllerAddress, 99)));
    EXPECT_EQ(panel.answerState, kAnswerAck);
    EXPECT_EQ(queue.Count(), 1u);
    EXPECT_EQ(link.retries, 2);

    EXPECT_TRUE(Judge(Ack(kControllerAddress, 0)));
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(link.retries, kRetries);
}

// Command 3 waits for kind 14, so an acknowledgement is the wrong kind. Linking leaves the counter
// at 3; three wrong answers bring it to 2, 1 and 0 with the command kept, and the fourth drops it,
// shows the error and refills the counter for the next command.
TEST_F(MekTest, FourWrongAnswersDropCommand) {
    FakeWindow window(WindowKind::Download);
    Downloading(window);
    queue.Add(10, 0, 11, 0);
    for (int expected : {2, 1, 0}) {
        EXPECT_TRUE(Judge(Ack(kInfoBlockAddress, 0)));
        EXPECT_EQ(link.retries, expected);
        EXPECT_EQ(queue.Count(), 2u);
    }
    EXPECT_EQ(window.error, "");
    EXPECT_TRUE(Judge(Ack(kInfoBlockAddress, 0)));
    ASSERT_EQ(queue.Count(), 1u);
    EXPECT_EQ(queue.GetCommand(0), 10);
    EXPECT_EQ(link.retries, kRetries);
    EXPECT_EQ(window.error, "Неверный ожидаемый ответ");
    EXPECT_EQ(mek->Param().lastError, kShowAgain);

    // The last command dropped the same way leaves nothing: the exchange counts as unanswered.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Judge(Answer(kInfoBlockAddress, 0x68, 530)));
    EXPECT_FALSE(Judge(Answer(kInfoBlockAddress, 0x68, 530)));
    EXPECT_EQ(queue.Count(), 0u);
}

// A toggle (the station test) goes out once: its answer lost, cut or garbled, it leaves the queue
// and the window hears of it; answered with another kind, it is not sent again either. Other
// commands are repeated.
TEST_F(MekTest, ACommandSentOnceIsNeverRepeated) {
    struct Window : FakeWindow {
        Window() : FakeWindow(WindowKind::Panel) {}
        void CommandUnanswered(const QueuedCommand& c) override { unanswered.push_back(c.param); }
        std::vector<int> unanswered;
    };
    Bytes garbled = Ack(kControllerAddress, 0);
    garbled.back() ^= 0xFF;
    // A sound frame, but kind 11 where the setpoint command waits for 12.
    const Bytes wrongKind = Ack(kControllerAddress, 0);
    const struct {
        const char* name;
        bool once;
        const Bytes* answer; // none: the poll period ran out
        bool repeated;
        std::vector<int> told;
    } cases[] = {
        {"no answer", true, nullptr, false, {69}},
        {"garbled", true, &garbled, false, {69}},
        {"another kind", true, &wrongKind, false, {}},
        {"no answer, an ordinary write", false, nullptr, true, {}},
        {"garbled, an ordinary write", false, &garbled, true, {}},
        {"another kind, an ordinary write", false, &wrongKind, true, {}},
    };
    // Parameter 69, then the value 1 as two bytes, high byte first.
    const Bytes toggle = Cat(Bytes{}, {69, 0, 1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        queue.Clear();
        // Together with the emptied queue this lets Linked() make the link anew for each case.
        link.flags = 0;
        Linked(kControllerAddress);
        link.window = &window;
        if (c.once)
            queue.AddOnce(7, 69, 12, 1);
        else
            queue.Add(7, 69, 12, 1);
        EXPECT_EQ(DataOf(Send()), toggle);
        // Set below the full count after linking, so both a refill and a further decrement by
        // AnswerLost() would show.
        link.retries = 2;
        if (c.answer)
            EXPECT_TRUE(Judge(*c.answer));
        else
            mek->AnswerLost();
        EXPECT_EQ(window.unanswered, c.told);
        if (!c.answer) {
            EXPECT_EQ(link.retries, 2) << "the silence still counts towards a loss";
        }
        // Once the toggle has left the queue, this Send() makes up the controller's default
        // request, which has no data and so cannot equal the toggle.
        EXPECT_EQ(DataOf(Send()) == toggle, c.repeated);
    }
    // Queued behind another request, it has not been sent: a lost answer leaves it.
    Window window;
    link.window = &window;
    queue.Clear();
    // AnswerLost() concerns only the front command, the one actually sent. That is an ordinary one
    // here, so both stay.
    queue.Add(2, 0, 13, 0);
    queue.AddOnce(7, 69, 12, 1);
    Send();
    mek->AnswerLost();
    EXPECT_EQ(queue.Count(), 2u);
    EXPECT_TRUE(window.unanswered.empty());
}

TEST_F(MekTest, CrcErrorThenCorrectAnswer) {
    for (WindowKind kind : {WindowKind::Download, WindowKind::Panel}) {
        FakeWindow window(kind);
        queue.Clear();
        link.flags = 0;
        Linked(kInfoBlockAddress);
        link.window = &window;
        queue.Add(9, 0, 11, 0);
        Bytes bad = Ack(kInfoBlockAddress, 0);
        // The acknowledgement has no padding, so its last byte belongs to the CRC and the rest of
        // the frame stays right.
        bad.back() ^= 0xFF;
        EXPECT_TRUE(Judge(bad));
        EXPECT_EQ(window.error, "Ошибка контрольной суммы");
        EXPECT_EQ(window.answerState, 0);
        EXPECT_EQ(queue.Count(), 1u) << "sent again at the next request";
        EXPECT_EQ(mek->Param().lastError, kShowAgain);

        EXPECT_TRUE(Judge(Ack(kInfoBlockAddress, 0)));
        EXPECT_EQ(queue.Count(), 0u);
        const bool cleared = window.error.empty();
        // A correct answer wipes the error text in the download window, while the panel keeps
        // showing it.
        EXPECT_EQ(cleared, kind == WindowKind::Download);
    }
}

// These frames are whole and their CRC is right; only the size is wrong. A block must hold exactly
// 530 data bytes, and other sizes are treated and reported like a CRC error.
TEST_F(MekTest, ShortDataBlockNeverReachesTheWindow) {
    FakeWindow window(WindowKind::Download);
    Downloading(window);
    for (std::size_t size : {std::size_t{2}, std::size_t{529}, std::size_t{531}}) {
        window.error.clear();
        EXPECT_TRUE(Judge(Answer(kInfoBlockAddress, 0x68, size))) << size;
        EXPECT_EQ(window.answerState, 0) << size;
        EXPECT_EQ(window.error, "Ошибка контрольной суммы") << size;
        EXPECT_EQ(queue.Count(), 1u);
    }
    // A length field promising more than arrived is as bad.
    Bytes cut = Answer(kInfoBlockAddress, 0x68, 530);
    // The length field still promises 536 bytes in all, of which 40 are left.
    cut.resize(40);
    EXPECT_TRUE(Judge(cut));
    EXPECT_EQ(window.answerState, 0);
    EXPECT_TRUE(Judge(Answer(kInfoBlockAddress, 0x68, 530)));
    EXPECT_EQ(window.answerState, kAnswerBlock);
}

// Such frames leave no mark on the window, the retry counter or the queue. The garbled one shows
// that under the default rules the code is looked up before the CRC, so no error is written for an
// unknown code.
TEST_F(MekTest, UnknownCodesAndRequestsAreIgnored) {
    FakeWindow window(WindowKind::Download);
    Downloading(window);
    Bytes garbledUnknown = Answer(kInfoBlockAddress, 0x42, 3);
    garbledUnknown.back() ^= 1;
    for (const Bytes& frame : {Answer(kInfoBlockAddress, 0x42, 3), garbledUnknown,
                               BuildFrame(kInfoBlockAddress, 0x88, {}), Bytes{0x9A}}) {
        EXPECT_TRUE(Judge(frame));
        EXPECT_EQ(window.answerState, 0);
        EXPECT_EQ(window.errorWrites, 0);
        EXPECT_EQ(link.retries, kRetries);
        EXPECT_EQ(queue.Count(), 1u);
    }
    EXPECT_EQ(link.lastAnswerKind, 18);
}

TEST_F(MekTest, ExchangeIndicatorAlternates) {
    FakeWindow panel(WindowKind::Panel);
    link.window = &panel;
    Judge(Ack(kControllerAddress, 0));
    EXPECT_TRUE(panel.pictures.empty()) << "no picture, no change";
    // The answer before this did not advance the alternation, so the first picture is still
    // FishLeft. The "/start" in the paths is the directory Make() gives to tParam.
    panel.hasIndicator = true;
    for (int i = 0; i < 3; ++i)
        Judge(Ack(kControllerAddress, 0));
    EXPECT_EQ(panel.pictures,
              (std::vector<std::string>{"/start/Ico/FishLeft.BMP", "/start/Ico/Fish.BMP",
                                        "/start/Ico/FishLeft.BMP"}));
}

// Under these rules a bad CRC makes CheckAnswer() return false, where the default rules return
// true. The command stays queued and the error is shown either way.
TEST_F(MekTest, PlimoCountsBadFrameAsNoAnswer) {
    Make(2, PlimoDictionary(), PlimoRules());
    FakeWindow window(WindowKind::Download);
    link.window = &window;
    mek->initialised = 1;
    queue.Add(0, 0, 6, 0);
    EXPECT_TRUE(Judge(Ack(kConverterAddress, 0)));
    EXPECT_TRUE(link.Linked());
    EXPECT_EQ(link.deviceAddress, kConverterAddress);

    queue.Add(3, 1, 7, 0);
    Bytes bad = Answer(kInfoBlockAddress, 0x68, 530);
    bad[100] ^= 0x40;
    EXPECT_FALSE(Judge(bad));
    EXPECT_EQ(window.error, "Ошибка контрольной суммы");
    EXPECT_EQ(queue.Count(), 1u);
    Bytes badUnknown = Answer(kInfoBlockAddress, 0x94, 0);
    badUnknown.back() ^= 1;
    EXPECT_FALSE(Judge(badUnknown)) << "the CRC comes before the kind";
    // With its CRC right, the same unknown code counts as answered and leaves the block request
    // waiting for the next frame.
    EXPECT_TRUE(Judge(Answer(kInfoBlockAddress, 0x94, 0)));
    EXPECT_TRUE(Judge(Answer(kInfoBlockAddress, 0x68, 530)));
    EXPECT_EQ(window.answerState, kAnswerBlock);
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_TRUE(Judge(Ack(kInfoBlockAddress, 128)));
    EXPECT_EQ(window.answerState, kAnswerAck);
    // Requests still go to the information block.
    EXPECT_EQ(Send()[0], kInfoBlockAddress);
}
