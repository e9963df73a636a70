// Mek's description tables as shipped (Tables/mek.db from panel/tables/mek.sql): every layout
// the panel relies on, read back through the panel's own decoders; and where the tables are
// looked for and what happens when they are missing.
#include "panel/Answers.h"
#include "panel/MekTables.h"
#include "platform/sqlite.h"
#include "tests/support/sim_controller.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

using namespace panel;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// An answer of `dataBytes` data bytes whose byte k holds k: a decoded one-byte value is then
// the position it was read from.
std::vector<std::uint8_t> PositionFrame(std::size_t dataBytes) {
    std::vector<std::uint8_t> f(dataBytes + 6);
    for (std::size_t k = 0; k < f.size(); ++k)
        f[k] = static_cast<std::uint8_t>(k);
    f[1] = static_cast<std::uint8_t>((dataBytes + 1) >> 8);
    f[2] = static_cast<std::uint8_t>(dataBytes + 1);
    return f;
}

// Position of a record from its decoded value (one byte: the position; two: high byte).
std::uint32_t PositionOf(const Decoded& d, bool word) {
    return word ? *d.number >> 8 : *d.number;
}

struct Shipped : ::testing::Test {
    static void SetUpTestSuite() { tables = new MekTables(testsupport::ShippedMekTables()); }
    static void TearDownTestSuite() { delete tables; }
    static MekTables* tables;

    static const ParRecord& Par(int mode, int n) {
        for (const ParRecord& r : tables->Mode(mode))
            if (r.NumbPar == n)
                return r;
        throw std::runtime_error("no parameter " + std::to_string(n));
    }
};
MekTables* Shipped::tables = nullptr;

} // namespace

TEST_F(Shipped, SetPointAnswerFitsAndHoldsWhatThePanelReads) {
    const auto values = DecodeSetpoints(PositionFrame(kSetpointBytes), tables->setup);
    std::set<int> numbers;
    for (std::size_t i = 0; i < tables->setup.size(); ++i) {
        const SetupRecord& r = tables->setup[i];
        if (r.Spacer()) {
            EXPECT_FALSE(values[i].text) << r.NameSetup;
            continue;
        }
        EXPECT_TRUE(values[i].number) << "set point " << *r.NumbSetup << " past the answer";
        EXPECT_TRUE(numbers.insert(*r.NumbSetup).second) << "twice: " << *r.NumbSetup;
        ASSERT_TRUE(r.MinSetup && r.MaxSetup) << *r.NumbSetup;
        EXPECT_LE(*r.MaxSetup, r.SizeSetup ? 32767 : 255) << *r.NumbSetup;
        EXPECT_LE(*r.MinSetup, *r.DefSetup) << *r.NumbSetup;
        EXPECT_LE(*r.DefSetup, *r.MaxSetup) << *r.NumbSetup;
    }
    for (int n : {42, 43, 45, 46, 47, 61, 62})
        EXPECT_TRUE(numbers.contains(n)) << n;
    // The set-point editor's numbers the answer does not carry (the README names them).
    std::set<int> missing;
    for (int n = 31; n <= 68; ++n)
        if (n != 44 && n != 45 && !numbers.contains(n))
            missing.insert(n);
    EXPECT_EQ(missing, (std::set<int>{49, 50, 51, 67, 68}));
}

TEST_F(Shipped, ModeZeroLandsOnTheFixedPositions) {
    const std::span<const ParRecord> mode0 = tables->Mode(0);
    const auto values = DecodeParams0(PositionFrame(kParameterBytes), mode0);
    ASSERT_GE(mode0.size(), 19u);
    for (std::size_t i = 0; i < mode0.size(); ++i)
        EXPECT_TRUE(values[i].text) << mode0[i].NamePar << " past byte 102";
    EXPECT_EQ(values[13].field, Field::Date);
    EXPECT_EQ(values[14].field, Field::Time);
    // Records 15 to 18 are what the place file takes: a 16-bit number at 29, then the three
    // counters at 31, 35 and 39.
    EXPECT_EQ(values[15].field, Field::Number);
    EXPECT_TRUE(mode0[15].SizePar);
    EXPECT_EQ(PositionOf(values[15], true), 29u);
    for (std::size_t i : {16u, 17u, 18u})
        EXPECT_EQ(values[i].field, Field::Counter) << i;
    EXPECT_EQ(Par(0, 1).Declare, "Nвд");
    EXPECT_EQ(Par(0, 2).Declare, "Iвд");
    EXPECT_EQ(Par(0, 3).Declare, "Uвд");
    // The pie diagram's slices: the motor's, idle and fault hours.
    const std::pair<int, const char*> hours[] = {
        {19, "Наработка ВД"}, {21, "Время простоя ВД"}, {23, "Время простоя в аварии"}};
    for (const auto& [n, name] : hours) {
        EXPECT_EQ(Par(0, n).NamePar, name) << n;
        EXPECT_EQ(Par(0, n).EdIzm, "ч") << n;
    }
    for (const ParRecord& r : mode0)
        EXPECT_FALSE(r.Spacer()) << "a mode-0 spacer would take bytes: " << r.NamePar;
}

TEST_F(Shipped, ConverterTelemetryMotorAndVersionModes) {
    const auto frame = PositionFrame(kParameterBytes);
    const std::span<const ParRecord> mode2 = tables->Mode(2);
    const auto v2 = DecodeModeGrid(frame, mode2, 0); // decimal: positions
    std::set<std::uint32_t> oneByte;
    for (std::size_t i = 0; i < mode2.size(); ++i)
        if (!mode2[i].Spacer() && !mode2[i].SizePar)
            oneByte.insert(*v2[i].number);
    for (std::uint32_t pos : {31u, 32u, 33u, 34u})
        EXPECT_TRUE(oneByte.contains(pos)) << pos;
    EXPECT_EQ(Par(2, 1).Declare, "Nвд");
    EXPECT_EQ(Par(2, 5).Declare, "Imin");
    EXPECT_EQ(Par(2, 6).Declare, "Imax");
    EXPECT_EQ(Par(3, 3).Declare, "Ax");
    EXPECT_EQ(Par(3, 5).Declare, "Ay");
    EXPECT_EQ(Par(3, 7).Declare, "Az");

    const std::span<const ParRecord> mode5 = tables->Mode(5);
    EXPECT_EQ(mode5.front().NumbPar, 1);
    EXPECT_TRUE(mode5.front().SizePar); // the motor type at bytes 6-7
    for (int n = 9; n <= 14; ++n)
        EXPECT_FALSE(Par(5, n).Spacer()) << n;
    const std::span<const ParRecord> mode6 = tables->Mode(6);
    EXPECT_EQ(mode6.front().NumbPar, 1);
    EXPECT_FALSE(mode6.front().SizePar); // the station type at byte 6
    EXPECT_TRUE(Par(6, 2).SizePar);      // the controller's version
}

TEST_F(Shipped, EveryModeFitsItsAnswerAndNumbersItsRows) {
    const auto frame = PositionFrame(kParameterBytes);
    for (int mode = 0; mode <= 6; ++mode) {
        SCOPED_TRACE(mode);
        const std::span<const ParRecord> records = tables->Mode(mode);
        const auto values =
            mode == 0 ? DecodeParams0(frame, records) : DecodeModeGrid(frame, records, mode);
        bool hidden = false;
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].NumbPar, static_cast<int>(i) + 1) << records[i].NamePar;
            EXPECT_TRUE(records[i].Spacer() || values[i].text) << records[i].NamePar;
            // Grids show the shown records in order: hidden ones may only come last.
            EXPECT_FALSE(hidden && records[i].ToShow) << records[i].NamePar;
            hidden = hidden || !records[i].ToShow;
        }
    }
    EXPECT_TRUE(tables->Mode(1).empty());
    EXPECT_TRUE(tables->Mode(4).empty());
}

TEST_F(Shipped, FaultsAndTypes) {
    std::set<int> numbers;
    for (const ErrRecord& e : tables->errors) {
        EXPECT_GT(e.ErrNum, 0);
        EXPECT_LE(e.ErrNum, 255);
        EXPECT_TRUE(numbers.insert(e.ErrNum).second) << e.ErrNum;
        EXPECT_FALSE(e.ErrMsg.empty());
    }
    EXPECT_EQ(tables->Error(56)->ErrMsg, "E56 Перегруз по току");
    EXPECT_EQ(tables->Error(9), nullptr);
    for (std::size_t i = 0; i < tables->motorTypes.size(); ++i)
        EXPECT_EQ(tables->motorTypes[i].TypeVD, static_cast<int>(i) + 1);
    EXPECT_GE(tables->stationTypes.size(), 2u);
}

// ---- where the tables are found

TEST(MekTablesFolder, CurrentFolderFirstThenBesideTheProgramWithoutCase) {
    testsupport::TempDir dir;
    const fs::path cwd = dir.path() / "work";
    const fs::path prog = dir.path() / "prog";
    fs::create_directories(cwd);
    fs::create_directories(prog / "TABLES");
    std::ofstream(prog / "TABLES" / "Mek.DB") << "";
    EXPECT_EQ(FindTables(cwd, prog), prog / "TABLES" / "Mek.DB");
    fs::create_directories(cwd / "Tables");
    std::ofstream(cwd / "Tables" / "mek.db") << "";
    EXPECT_EQ(FindTables(cwd, prog), cwd / "Tables" / "mek.db");
}

TEST(MekTablesFolder, MissingFolderOrTableSaysWhat) {
    testsupport::TempDir dir;
    const auto none = OpenMekTables(dir.path(), dir.path() / "prog");
    ASSERT_TRUE(std::holds_alternative<std::string>(none));
    EXPECT_THAT(std::get<std::string>(none), HasSubstr("Не найдены таблицы описания МЕК"));
    EXPECT_THAT(std::get<std::string>(none), HasSubstr(dir.path().string()));

    // A file that lacks a table (here: TblErr) is refused with the engine's reason.
    fs::create_directories(dir.path() / "Tables");
    {
        platform::sql::Database db(dir.path() / "Tables" / "mek.db");
        db.exec("CREATE TABLE TblSetup (Counter INTEGER PRIMARY KEY, NumbSetup, NameSetup, "
                "ImenSetup, MinSetup, MaxSetup, DefSetup, PrimSetup, ToShow, SizeSetup);"
                "CREATE TABLE TblPar (Counter INTEGER PRIMARY KEY, Rejime, NamePar, EdIzm, "
                "ToShow, SizePar, NumbPar, NomPar, Declare);");
    }
    const auto partial = OpenMekTables(dir.path(), dir.path());
    ASSERT_TRUE(std::holds_alternative<std::string>(partial));
    EXPECT_THAT(std::get<std::string>(partial), HasSubstr("TblErr"));

    // Not a database at all.
    std::ofstream(dir.path() / "Tables" / "mek.db", std::ios::trunc) << "not a database";
    EXPECT_TRUE(std::holds_alternative<std::string>(OpenMekTables(dir.path(), dir.path())));
}
