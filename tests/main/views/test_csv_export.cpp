// CSV files of the per-well window without a display: the suggested name, the file's bytes
// against golden files, the export's sequence, and files that cannot be written or fail
// part-way.
#include "main/store/O_dm.h"
#include "main/views/CsvExport.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace info;
using testsupport::ReadText;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kCaption = "Куст 12. Скважина 3. КСУ №4 версия 3.05   : от 01.02.10 по 02.02.10";

TEST(CsvFileName, FromTheCaption) {
    struct Case {
        const char* caption;
        const char* prefix;
        const char* name;
    };
    const Case cases[] = {
        // A run of three blanks ends the name; dots and colons are left out.
        {"Куст 5. Скважина 12. КСУ №17 версия 3.05          : от 01.02.10 по 05.02.10",
         "Параметры__", "Параметры__Куст_5_Скважина_12_КСУ_№17_версия_305.csv"},
        // "Резерв" goes with its case; a dot between blanks keeps the run from three.
        {"Резерв. Куст 0. Резерв.  Скважина 0. КСУ №4", "Параметры__",
         "Параметры__Куст_0__Скважина_0_КСУ_№4.csv"},
        {"A    B", "Параметры__", "Параметры__A.csv"},
        {"резерв 1", "Полный__", "Полный__резерв_1.csv"},
        {"  Куст 1", "События__", "События__Куст_1.csv"}, // no "_" before the first character
        {"   Куст 1", "События__", "События__.csv"},      // three leading blanks: nothing
        {"", "Полный__", "Полный__.csv"},
        // One left-to-right pass halves "__": "a_" and two blanks give "a___b", then "a__b".
        {"a_  b", "", "a__b.csv"},
        // Trailing "_" before ".csv" removed twice: five become three, then one.
        {"x_____", "", "x_.csv"},
        {"x___", "", "x.csv"},
        // No folders and no control characters in a name.
        {"Куст 1/2\\3\t4\x7F"
         "5\xC2\x85"
         "6",
         "", "Куст_1_2_3_4_5_6.csv"},
        // Nor one whose two bytes meet once the dot or colon between them is left out.
        {"a\xC2.\x85"
         "b\xC2:\x9F",
         "", "a_b.csv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvFileName(c.caption, c.prefix), c.name) << c.caption;
}

WorkRow Row(platform::DateTime dt, std::string name, std::string par, std::optional<int> n) {
    WorkRow r;
    r.DT = dt;
    r.Name = std::move(name);
    r.Par = std::move(par);
    if (n)
        r.NumAt(WorkField("N")) = *n;
    return r;
}

struct Golden {
    const char* file;
    std::vector<ProtocolColumn> columns;
    std::vector<WorkRow> rows;
};

std::vector<Golden> GoldenCases() {
    const std::vector<ProtocolColumn> five = {{WorkField("DT"), "Дата, время", 115},
                                              {WorkField("Name"), "Событие", 0},
                                              {WorkField("Par"), "Параметры", 0},
                                              {WorkField("N"), "I=A", 0},
                                              {-1, "Пусто; нет", 0}};
    return {
        {"rows.csv",
         five,
         {Row({2010, 2, 1, 8, 0, 0, 0}, "Пуск", "U=380 I=12", 5),
          Row({2010, 2, 1, 8, 0, 30, 0}, "=5", "a;b\r\nc \"q\"", std::nullopt),
          Row({2010, 2, 2, 0, 0, 0, 0}, "Знак ✓ и €", "x=y=z", -7)}},
        {"empty.csv", {{WorkField("DT"), "Дата, время", 110}, {WorkField("N"), "N", 50}}, {}},
        {"nocolumns.csv",
         {},
         {Row({2010, 2, 1, 8, 0, 0, 0}, "Пуск", "", 1), Row({2010, 2, 1, 8, 1, 0, 0}, "", "", 2)}},
    };
}

TEST(CsvWriter, FilesMatchTheGoldenBytes) {
    TempDir dir;
    for (const Golden& g : GoldenCases()) {
        const fs::path target = dir / g.file;
        CsvFile file;
        ASSERT_TRUE(file.Open(target)) << g.file;
        CsvWriter writer(file, g.columns);
        writer.Head(kCaption);
        for (const WorkRow& r : g.rows)
            writer.Row(r);
        ASSERT_TRUE(writer.Finish()) << g.file;
        ASSERT_TRUE(file.Close()) << g.file;
        EXPECT_EQ(ReadText(target), ReadText(fs::path(CSV_GOLDEN_DIR) / g.file)) << g.file;
    }
    // Only the written files: nothing of the temporary files is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

// Takes `room` bytes, then fails every write.
class FailingSink : public CsvSink {
public:
    explicit FailingSink(std::size_t room) : room_(room) {}
    bool Write(std::string_view bytes) override {
        ++calls;
        if (bytes.size() > room_)
            return false;
        room_ -= bytes.size();
        written += bytes;
        return true;
    }
    int calls = 0;
    std::string written;

private:
    std::size_t room_;
};

TEST(CsvWriter, AFailedWriteStopsTheWriterAndIsReported) {
    const std::vector<ProtocolColumn> columns = {{WorkField("DT"), "Дата, время", 0},
                                                 {WorkField("Par"), "Параметры", 0}};
    const WorkRow row = Row({2010, 2, 1, 8, 0, 0, 0}, "", std::string(200, 'x'), std::nullopt);
    FailingSink sink(100'000);
    CsvWriter writer(sink, columns);
    writer.Head(kCaption);
    int rows = 0;
    while (!writer.Failed() && rows < 10'000) {
        writer.Row(row);
        ++rows;
    }
    ASSERT_TRUE(writer.Failed()); // part-way, after the first large piece
    EXPECT_LT(rows, 10'000);
    const int calls = sink.calls;
    writer.Row(row);
    EXPECT_FALSE(writer.Finish());
    EXPECT_EQ(sink.calls, calls); // nothing more is handed over after the failure

    FailingSink none(0); // not even the head
    CsvWriter nothing(none, columns);
    nothing.Head(kCaption);
    EXPECT_TRUE(nothing.Failed());
    EXPECT_FALSE(nothing.Finish());
}

// A disk that fills part-way: the file is not put in place, an older file of that name stays
// as it was, and nothing of the new one is left in the folder.
TEST(CsvFile, AWriteFailureLeavesNoPartialFileAndKeepsTheOldOne) {
    TempDir dir;
    const fs::path target = dir / "Полный__Куст_12.csv";
    testsupport::WriteText(target, "old");
    const std::vector<ProtocolColumn> columns = {{WorkField("Par"), "Параметры", 0}};
    const WorkRow row = Row({2010, 2, 1, 8, 0, 0, 0}, "", std::string(500, 'x'), std::nullopt);
    bool finished = true;
    {
        CsvFile file;
        ASSERT_TRUE(file.Open(target));
        testsupport::FileSizeLimit limit(16 * 1024);
        CsvWriter writer(file, columns);
        writer.Head(kCaption);
        for (int i = 0; i < 1000; ++i)
            writer.Row(row);
        finished = writer.Finish();
    } // dropped unclosed
    EXPECT_FALSE(finished);
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The export from the opened file on: the rows read with the fields the columns show, each one
// announced, the file in place with the golden bytes; a disk that fills part-way leaves the
// older file of that name and nothing of the new one.
TEST(CsvExportTable, WritesTheWholeFileOrNothing) {
    TempDir dir;
    const Golden g = GoldenCases().front();
    std::vector<int> asked;
    int announced = 0;
    const CsvTable table{g.columns, g.rows.size(),
                         [&](const CsvTable::RowFn& row, WorkFieldSet fields) {
                             asked.assign(fields.begin(), fields.end());
                             for (const WorkRow& r : g.rows)
                                 row(r);
                         }};
    CsvFile file;
    ASSERT_TRUE(file.Open(dir / g.file));
    EXPECT_TRUE(WriteCsvTable(file, kCaption, table, [&] { ++announced; }));
    EXPECT_EQ(ReadText(dir / g.file), ReadText(fs::path(CSV_GOLDEN_DIR) / g.file));
    EXPECT_EQ(asked,
              (std::vector<int>{1, 3, 4, 6})); // DT, Name, Par, N; the empty column reads none
    EXPECT_EQ(announced, 3);

    const fs::path old = dir / "old.csv";
    testsupport::WriteText(old, "old");
    const WorkRow big = Row({2010, 2, 1, 8, 0, 0, 0}, "", std::string(500, 'x'), std::nullopt);
    const CsvTable many{
        {{WorkField("Par"), "Параметры", 0}}, 1000, [&](const CsvTable::RowFn& row, WorkFieldSet) {
            for (int i = 0; i < 1000; ++i)
                row(big);
        }};
    CsvFile full;
    ASSERT_TRUE(full.Open(old));
    {
        testsupport::FileSizeLimit limit(16 * 1024);
        EXPECT_FALSE(WriteCsvTable(full, kCaption, many));
    }
    EXPECT_EQ(ReadText(old), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(CsvFile, ReplacesAnExistingFileKeepingItsPermissions) {
    TempDir dir;
    const fs::path target = dir / "a.csv";
    testsupport::WriteText(target, "old bytes that are longer");
    fs::permissions(target, fs::perms(0640));
    CsvFile file;
    ASSERT_TRUE(file.Open(target));
    ASSERT_TRUE(file.Write("new"));
    EXPECT_EQ(ReadText(target), "old bytes that are longer"); // not before it is closed
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
}

TEST(CsvFile, TargetsThatCannotBeWritten) {
    TempDir dir;
    fs::create_directory(dir / "folder.csv");
    testsupport::WriteText(dir / "ro.csv", "kept");
    fs::permissions(dir / "ro.csv", fs::perms::owner_read);
    const bool root = ::geteuid() == 0; // root writes read-only files
    struct Case {
        fs::path file;
        SaveTarget check;
    };
    const Case cases[] = {
        {dir / "new.csv", SaveTarget::Ok},
        {dir / "gone" / "a.csv", SaveTarget::NoFolder},
        {dir / "folder.csv", SaveTarget::NotAFile},
        {"/dev/full", SaveTarget::NotAFile},
        {dir / "ro.csv", root ? SaveTarget::Ok : SaveTarget::ReadOnly},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckSaveTarget(c.file), c.check) << c.file;
        CsvFile file;
        EXPECT_EQ(file.Open(c.file), c.check == SaveTarget::Ok) << c.file;
    }
    EXPECT_EQ(ReadText(dir / "ro.csv"), "kept");
    EXPECT_FALSE(fs::exists(dir / "new.csv")); // opened, never closed: nothing
}

TEST(CsvColumns, FullProtocolTakesTheShownFieldsInQueryOrder) {
    ColumnMap map;
    map.Set({"Name", "Событие", "Field_1", 1, 200});
    map.Set({"DT", "Дата, время", "Field_2", 1, 115});
    map.Set({"N", "N", "Field_3", 2, 50}); // only 1 shows in the full protocol
    map.Set({"Nope", "Нет", "Field_4", 1, 50});
    const std::vector<ProtocolColumn> expected = {{WorkField("DT"), "Дата, время", 115},
                                                  {WorkField("Name"), "Событие", 200}};
    EXPECT_EQ(FullProtocolCsvColumns(map, kWorkFields), expected);
    EXPECT_TRUE(FullProtocolCsvColumns(ColumnMap(), kWorkFields).empty());
    EXPECT_TRUE(FullProtocolCsvColumns(map, {}).empty()); // a closed query has no fields
}

} // namespace
