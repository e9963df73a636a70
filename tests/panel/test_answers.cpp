// The answer decoders over hand-written frames, and the simulated controller's frames against
// the same bytes.
#include "panel/Answers.h"
#include "tests/panel/golden_frames.h"
#include "tests/support/sim_controller.h"

#include <gtest/gtest.h>

#include <map>

using namespace panel;
using paneltest::Hex;

namespace {

// Fixture for the decoder tests: the description tables are loaded once and shared by the whole
// suite through a static pointer. A test that needs other record sizes must change a copy, because
// an edit made through the pointer would reach the tests that run after it.
struct Decoders : ::testing::Test {
    static void SetUpTestSuite() { tables = new MekTables(testsupport::ShippedMekTables()); }
    static void TearDownTestSuite() { delete tables; }
    static MekTables* tables;

    // Texts by parameter number; records without a value are left out.
    static std::map<int, std::string> Texts(std::span<const ParRecord> records,
                                            const std::vector<Decoded>& values) {
        // Records and values are parallel: values[i] is the decoded form of records[i], so the
        // values must be at least as many as the records.
        std::map<int, std::string> out;
        for (std::size_t i = 0; i < records.size(); ++i)
            if (values[i].text)
                out[records[i].NumbPar] = *values[i].text;
        return out;
    }
    // Same idea for the set points, keyed by set-point number. The optional number is read only
    // for a record that has a text, so a heading, which decodes to none, is passed over before its
    // number is touched.
    static std::map<int, std::string> SetpointTexts(const std::vector<std::uint8_t>& frame) {
        const auto values = DecodeSetpoints(frame, tables->setup);
        std::map<int, std::string> out;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i].text)
                out[*tables->setup[i].NumbSetup] = *values[i].text;
        return out;
    }
};
// Null until GoogleTest calls SetUpTestSuite, before the suite's first test; TearDownTestSuite
// frees the tables after the last.
MekTables* Decoders::tables = nullptr;

// The frame with its length field changed to `n` (the bytes after it stay in the buffer).
std::vector<std::uint8_t> WithLength(std::vector<std::uint8_t> frame, std::uint16_t n) {
    // The length is stored high byte first and counts the code byte 3 plus the data. 20 is written
    // as 0, 20 and covers bytes 3 to 22.
    frame[1] = static_cast<std::uint8_t>(n >> 8);
    frame[2] = static_cast<std::uint8_t>(n);
    return frame;
}

} // namespace

TEST_F(Decoders, ModeZeroDateTimeCountersAndNumbers) {
    const auto values = DecodeParams0(Hex(paneltest::kMode0), tables->Mode(0));
    // The whole map is compared, so a parameter that is missing or has a text it should not have
    // fails the test as well as a wrong value.
    const std::map<int, std::string> expected = {
        {1, "2910"},  {2, "25"},          {3, "1050"},   {4, "380"},  {5, "50"},      {6, "75"},
        {7, "120"},   {8, "45"},          {9, "60"},     {10, "85"},  {11, "3"},      {12, "2"},
        {13, "1"},    {14, "05.03.2024"}, {15, "14:07"}, {16, "42"},  {17, "123456"}, {18, "15321"},
        {19, "9876"}, {20, "57"},         {21, "310"},   {22, "4"},   {23, "12"},     {24, "25"},
        {25, "26"},   {26, "24"},         {27, "381"},   {28, "379"}, {29, "380"},    {30, "41"},
        {31, "31"},   {32, "32"},
    };
    EXPECT_EQ(Texts(tables->Mode(0), values), expected);
    // Index 16 is parameter 17. Its value is above 65535, so it also shows that more than two
    // bytes are joined.
    EXPECT_EQ(values[16].number, 123456u);
    EXPECT_FALSE(values[13].number); // a date is no number
}

TEST_F(Decoders, DateAndTimePartsArePaddedToTwoDigits) {
    std::vector<std::uint8_t> f = Hex(paneltest::kMode0);
    // In mode 0 the date begins at byte 23: day, month, then the year in two bytes, high byte
    // first, 0x07D3 = 2003. Hour and minute follow in bytes 27 and 28.
    f[23] = 1;
    f[24] = 12;
    f[25] = 0x07;
    f[26] = 0xD3; // 2003
    f[27] = 0;
    f[28] = 5;
    const auto values = DecodeParams0(f, tables->Mode(0));
    EXPECT_EQ(values[13].text, "01.12.2003");
    EXPECT_EQ(values[14].text, "00:05");
}

// A synthetic mode 0 with a spacer row: in mode 0 it takes its bytes like any other record.
TEST_F(Decoders, ModeZeroSpacerRowsTakeTheirBytes) {
    std::vector<ParRecord> records(3);
    records[0].NomPar = "1";
    records[1].NomPar.reset(); // spacer, one byte
    records[2].NomPar = "3";
    records[2].SizePar = true;
    // Length 7 is the code and six data bytes. Mode 0 records begin at byte 6, after two other
    // data bytes, so they read 7, 8 and 0x0102 = 258. If the spacer took no byte, the third record
    // would read 0x0801 = 2049.
    const std::vector<std::uint8_t> frame = {0x36, 0, 7, 0x64, 0, 0, 7, 8, 0x01, 0x02, 0, 0};
    const auto values = DecodeParams0(frame, records);
    EXPECT_EQ(values[0].text, "7");
    EXPECT_EQ(values[1].text, "8");
    EXPECT_EQ(values[2].text, "258");
}

TEST_F(Decoders, SetPointsOneAndTwoBytesAndHeadings) {
    const std::map<int, std::string> texts = SetpointTexts(Hex(paneltest::kSetpoints));
    // 256 guards the byte order, since swapped bytes would give 1. 40000 does not fit a signed
    // 16-bit number, so it guards the unsigned reading.
    const std::map<int, std::string> some = {
        {31, "2910"}, {32, "0"}, {33, "20"},  {34, "5"},    {42, "1234"},
        {43, "567"},  {45, "0"}, {46, "256"}, {47, "30"},   {48, "40000"},
        {52, "1000"}, {61, "7"}, {62, "1"},   {66, "2000"},
    };
    for (const auto& [n, text] : some)
        EXPECT_EQ(texts.at(n), text) << n;
    const auto values = DecodeSetpoints(Hex(paneltest::kSetpoints), tables->setup);
    EXPECT_FALSE(values[0].text); // the heading "Защита по перегрузу" takes no bytes
    EXPECT_EQ(values[1].text, "2910");
}

TEST_F(Decoders, PadAndWellInOneByteForOldControllers) {
    // A copy, because the tables are shared by the suite. The sizes must match what the version
    // 103 controller sends: a wrong width at 42 or 43 would shift every set point behind them,
    // which is why 45 and 66 are checked too.
    std::vector<SetupRecord> setup = tables->setup;
    for (SetupRecord& r : setup)
        if (r.NumbSetup == 42 || r.NumbSetup == 43)
            r.SizeSetup = false;
    testsupport::SimController old(*tables, {.version = 103});
    old.SetSetpoint(42, 12);
    old.SetSetpoint(43, 250);
    old.SetSetpoint(45, 3);
    const auto values = DecodeSetpoints(old.SetpointFrame(), setup);
    std::map<int, std::string> texts;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i].text)
            texts[*setup[i].NumbSetup] = *values[i].text;
    EXPECT_EQ(texts.at(42), "12");
    EXPECT_EQ(texts.at(43), "250");
    EXPECT_EQ(texts.at(45), "3");
    EXPECT_EQ(texts.at(66), "2000");
}

// Only the bytes the answer carries are decoded: a shorter length field leaves the records past
// it without a value, whatever the buffer still holds behind.
TEST_F(Decoders, RecordsPastTheAnswerHaveNoValue) {
    const auto frame = WithLength(Hex(paneltest::kMode0), 20); // data bytes 4..22
    const auto values = DecodeParams0(frame, tables->Mode(0));
    const auto texts = Texts(tables->Mode(0), values);
    EXPECT_EQ(texts.size(), 13u); // parameters 1 to 13 end at byte 22
    EXPECT_EQ(texts.at(13), "1");

    // Set points begin at byte 4, without the two bytes that mode 0 skips. Three data bytes hold
    // the two of set point 31 and the one of 32.
    const auto setpoints = WithLength(Hex(paneltest::kSetpoints), 4); // bytes 4..6
    EXPECT_EQ(SetpointTexts(setpoints), (std::map<int, std::string>{{31, "2910"}, {32, "0"}}));

    // A frame cut short of its own length field: only the bytes that are there.
    std::vector<std::uint8_t> cut = Hex(paneltest::kMode2);
    // Bytes 0 to 19 remain while the length field still promises more, so the decoder has to
    // respect the buffer's size as well as the field.
    cut.resize(20);
    const auto grid = DecodeModeGrid(cut, tables->Mode(2), 2);
    EXPECT_EQ(grid[0].text, "2910");
    EXPECT_FALSE(grid[17].text);
    for (const auto& frame : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{0x36, 0}})
        for (const Decoded& d : DecodeParams0(frame, tables->Mode(0)))
            EXPECT_FALSE(d.text);
}

TEST_F(Decoders, ConverterStatusBytesInHexadecimal) {
    const auto values = DecodeModeGrid(Hex(paneltest::kMode2), tables->Mode(2), 2);
    const auto texts = Texts(tables->Mode(2), values);
    EXPECT_EQ(texts.at(1), "2910");
    EXPECT_EQ(texts.at(5), "24");
    EXPECT_EQ(texts.at(6), "26");
    EXPECT_EQ(texts.at(16), "57");
    // Unlike in mode 0, a spacer here takes no byte, so parameter 18 reads the byte right after
    // parameter 16. The spacer still keeps its place in the result, which leaves parameter 18 at
    // index 17.
    EXPECT_FALSE(texts.contains(17)); // spacer row: no bytes, no value
    EXPECT_EQ(texts.at(18), "0x1F");
    EXPECT_EQ(texts.at(19), "0x80");
    EXPECT_EQ(texts.at(20), "0x00");
    EXPECT_EQ(texts.at(21), "0x21");
    EXPECT_EQ(texts.at(22), "210");
    // The same bytes read as another mode are decimal.
    EXPECT_EQ(DecodeModeGrid(Hex(paneltest::kMode2), tables->Mode(2), 3)[17].text, "31");
}

TEST_F(Decoders, MotorCurveAndVersions) {
    const auto m5 =
        Texts(tables->Mode(5), DecodeModeGrid(Hex(paneltest::kMode5), tables->Mode(5), 5));
    EXPECT_EQ(m5.at(1), "3");
    EXPECT_EQ(m5.at(9), "60");
    EXPECT_EQ(m5.at(10), "5");
    EXPECT_EQ(m5.at(13), "35");
    EXPECT_EQ(m5.at(14), "60");
    const auto m6 =
        Texts(tables->Mode(6), DecodeModeGrid(Hex(paneltest::kMode6), tables->Mode(6), 6));
    EXPECT_EQ(m6.at(1), "2");
    EXPECT_EQ(m6.at(2), "105");
    EXPECT_EQ(m6.at(7), "2023");
}

TEST_F(Decoders, PasswordsAndStateBits) {
    const auto codes = DecodePasswords(Hex(paneltest::kPasswords));
    ASSERT_TRUE(codes);
    EXPECT_EQ(codes->first, 1111);
    EXPECT_EQ(codes->second, 2222);
    // Length 3 leaves two data bytes, too few for two codes of two bytes each. The result is then
    // empty as a whole, not a first code alone.
    EXPECT_FALSE(DecodePasswords(WithLength(Hex(paneltest::kPasswords), 3)));
    // 0x05 sets bits 0 and 2, running and right; bit 1, worth 0x02, is automatic.
    const StateBits b = DecodeState(0x05);
    EXPECT_TRUE(b.running);
    EXPECT_FALSE(b.automatic);
    EXPECT_TRUE(b.right);
    EXPECT_TRUE(DecodeState(0x02).automatic);
}

TEST(AnswerTexts, PaddingAndTypeEntries) {
    // The three results fit 18 spaces less two for each character, never below zero: four
    // characters get 10, ten get none, an empty text gets all 18.
    EXPECT_EQ(PadLeft("2910"), std::string(10, ' ') + "2910");
    EXPECT_EQ(PadLeft("05.03.2024"), "05.03.2024");
    EXPECT_EQ(PadLeft(""), std::string(18, ' '));
    EXPECT_EQ(PadTwo(5), "05");
    EXPECT_EQ(PadTwo(12), "12");
    // A longer number is kept whole; padding never cuts.
    EXPECT_EQ(PadTwo(123), "123");
    struct Case {
        std::uint16_t type;
        std::size_t entries;
        std::optional<std::size_t> index;
    };
    // Types count from 1 and entries from 0, so type 1 gives index 0. A type past the end takes
    // the last entry, 7 of 6 giving index 5. Type 0 or an empty list gives no index.
    for (const Case& c : {Case{1, 6, 0}, Case{6, 6, 5}, Case{7, 6, 5}, Case{65535, 6, 5},
                          Case{0, 6, std::nullopt}, Case{3, 0, std::nullopt}})
        EXPECT_EQ(TypeEntry(c.type, c.entries), c.index) << c.type << " of " << c.entries;
}

TEST(AnswerTexts, AcknowledgementStatuses) {
    struct Case {
        std::uint8_t status;
        std::string_view text;
        bool red;
    };
    // Statuses 3 and 255 stand for codes without a text of their own: they come back empty but
    // still red, so an unknown status is not shown as a success.
    for (const Case& c : {
             Case{0, "Команда от МЕК получена", false},
             Case{1, "Ошибка при обмене по RS", true},
             Case{2, "Нет накопленной информации", true},
             Case{4, "Превышено время передачи", true},
             Case{10, "Ошибка приема", true},
             Case{20, "Ошибка ввода уставки", true},
             Case{21, "Пароль не введен", true},
             Case{22, "Ввод уставки запрещен", true},
             Case{99, "Идет тест станции", false},
             Case{128, "Скорость обмена по RS изменена", false},
             Case{150, "Код устройства БЦУУ", false},
             Case{3, "", true},
             Case{255, "", true},
         }) {
        const StatusRow row = StatusFor(c.status);
        // The cast makes a failure print the status as a number; a std::uint8_t would be streamed
        // as a character.
        EXPECT_EQ(row.text, c.text) << int(c.status);
        EXPECT_EQ(row.red, c.red) << int(c.status);
    }
}

// The simulated controller builds its answers from the description: they must be these bytes.
TEST_F(Decoders, SimulatedControllerSendsTheGoldenFrames) {
    // Only some values are set here; the rest of each frame comes from the simulator's defaults.
    // Changing a default that a frame carries therefore breaks this test until the golden bytes
    // agree again.
    testsupport::SimController sim(*tables);
    sim.SetState(0x05);
    sim.SetFault(56);
    EXPECT_EQ(sim.ParameterFrame(), Hex(paneltest::kMode0));
    for (const auto& [n, v] : std::map<int, std::uint16_t>{
             {42, 1234}, {43, 567}, {46, 256}, {47, 30}, {48, 40000}, {61, 7}, {62, 1}})
        sim.SetSetpoint(n, v);
    EXPECT_EQ(sim.SetpointFrame(), Hex(paneltest::kSetpoints));
    EXPECT_EQ(sim.PasswordsFrame(), Hex(paneltest::kPasswords));

    // ParameterFrame answers for the display mode given at construction, so each further mode gets
    // a controller of its own.
    testsupport::SimController converter(*tables, {.displayMode = 2});
    for (const auto& [n, v] :
         std::map<int, std::uint32_t>{{18, 0x1F}, {19, 0x80}, {20, 0}, {21, 0x21}})
        converter.SetParam(2, n, v);
    EXPECT_EQ(converter.ParameterFrame(), Hex(paneltest::kMode2));

    testsupport::SimController motor(*tables, {.displayMode = 5, .motorType = 3});
    EXPECT_EQ(motor.ParameterFrame(), Hex(paneltest::kMode5));
    testsupport::SimController versions(*tables, {.displayMode = 6});
    EXPECT_EQ(versions.ParameterFrame(), Hex(paneltest::kMode6));
}
