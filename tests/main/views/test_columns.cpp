// Column files: readers over a table of files, writers against golden texts.
#include "main/store/O_dm.h"
#include "main/views/Columns.h"
#include "platform/codec.h"
#include "tests/support/desc_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace info;
namespace fs = std::filesystem;

namespace {

// Gives each test its own program folder. The tests are written in UTF-8 while the column files
// hold Windows-1251, so Put and Text convert on the way in and out; Bytes gives the raw content
// for checks that must not depend on the conversion.
class ColumnFiles : public ::testing::Test {
protected:
    fs::path File(std::string_view name = kParamColumnsFile) const {
        return ColumnFilePath(folder.dir(), name);
    }
    // Stores UTF-8 text as the Windows-1251 bytes the file holds.
    void Put(const fs::path& file, std::string_view utf8) const {
        // Binary mode keeps the line ends as the test wrote them, which the golden texts rely on.
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is read.
        std::ofstream(file, std::ios::binary) << platform::utf8ToCp1251(utf8);
    }
    static std::string Bytes(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::string Text(const fs::path& file) { return platform::cp1251ToUtf8(Bytes(file)); }

    testsupport::ProgramFolder folder;
};

// Joins section and field name, so one comparison checks the choice, the order and the source
// section of the columns.
std::vector<std::string> Fields(const ColumnList& list) {
    std::vector<std::string> out;
    for (const FieldParam_T& e : list)
        out.push_back(e.section + ":" + e.field_name);
    return out;
}
using Strings = std::vector<std::string>;

// ---- reading

TEST_F(ColumnFiles, ReaderTable) {
    // Each text is read both ways, as the two readers treat show differently: 2 keeps a column in
    // the parameter table but out of the full protocol. Section names come back in the form
    // Field_1 even from [FIELD_1], while a field name keeps the file's spelling, as "dt" does.
    const struct {
        const char* name;
        const char* text;
        Strings list; // ReadColumns: section:field_name of the shown sections
        Strings full; // FullProtocolColumns in the query's order: field_name
    } cases[] = {
        {"a gap stops reading",
         "[Field_1]\nfield_name=DT\n[Field_3]\nfield_name=N\n",
         {"Field_1:DT"},
         {"DT"}},
        {"show 2 is shown in the parameter table only",
         "[Field_1]\nfield_name=N\nshow=2\n[Field_2]\nfield_name=DT\nshow=1\n",
         {"Field_1:N", "Field_2:DT"},
         {"DT"}},
        {"show 0 is hidden everywhere", "[Field_1]\nfield_name=DT\nshow=0\n", {}, {}},
        {"names of sections and keys without case, values trimmed",
         "[FIELD_1]\nField_Name =  Name  \nSHOW= 1\n[field_2]\nFIELD_NAME=dt\n",
         {"Field_1:Name", "Field_2:dt"},
         {"dt", "Name"}},
        {"a show that is no number counts as 1",
         "[Field_1]\nfield_name=Id\nshow=yes\n",
         {"Field_1:Id"},
         {"Id"}},
        {"no sections", "; nothing here\n", {}, {}},
    };
    const std::string_view query[] = {"Id_data", "DT", "Id", "Name", "N"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(File(), c.text);
        // The old entry must be gone after reading, which the case without sections would
        // otherwise miss.
        ColumnList list{{"stale", "", "", 1, 1}};
        ASSERT_EQ(ReadColumns(File(), list), 0);
        EXPECT_EQ(Fields(list), c.list);
        ColumnMap map;
        ASSERT_EQ(ReadColumnMap(File(), map), 0);
        Strings full;
        for (const FieldParam_T& e : FullProtocolColumns(map, query))
            full.push_back(e.field_name);
        EXPECT_EQ(full, c.full);
    }
}

// A missing or unreadable width becomes 50, a missing show becomes 1 and a missing desc stays
// empty. A section without keys still makes an entry, with an empty field name.
TEST_F(ColumnFiles, EntryValuesAndDefaults) {
    Put(File(), "[Field_1]\nfield_name=DT\ndesc=Дата, время\nwidth=110\n"
                "[Field_2]\nfield_name=N\nwidth=wide\n[Field_3]\n");
    ColumnList list;
    ASSERT_EQ(ReadColumns(File(), list), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], (FieldParam_T{"DT", "Дата, время", "Field_1", 1, 110}));
    EXPECT_EQ(list[1], (FieldParam_T{"N", "", "Field_2", 1, 50}));
    EXPECT_EQ(list[2], (FieldParam_T{"", "", "Field_3", 1, 50}));
}

// The map compares field names without case, so "dt" of Field_3 takes the place of "DT" of Field_1
// as a whole, with its text, width and section. That leaves two entries from three sections.
TEST_F(ColumnFiles, LaterSectionOfTheSameFieldWins) {
    Put(File(kFullProtocolColumnsFile), "[Field_1]\nfield_name=DT\ndesc=Первая\nwidth=80\n"
                                        "[Field_2]\nfield_name=Name\ndesc=Событие\n"
                                        "[Field_3]\nfield_name=dt\ndesc=Дата, время\nwidth=115\n");
    ColumnMap map;
    ASSERT_EQ(ReadColumnMap(File(kFullProtocolColumnsFile), map), 0);
    EXPECT_EQ(map.Size(), 2u);
    const FieldParam_T* dt = map.Find("DT");
    ASSERT_NE(dt, nullptr);
    EXPECT_EQ(*dt, (FieldParam_T{"dt", "Дата, время", "Field_3", 1, 115}));
    // The grid follows the query's order: DT before Name.
    const std::string_view query[] = {"Id_data", "DT", "Id", "Name"};
    std::vector<FieldParam_T> columns;
    ASSERT_EQ(ApplyFullProtocolColumns(File(kFullProtocolColumnsFile), query, columns), 0);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].desc, "Дата, время");
    EXPECT_EQ(columns[1].desc, "Событие");
}

TEST_F(ColumnFiles, MissingFileHasNoSectionsUnreadableFileFails) {
    ColumnList list{{}};
    ColumnMap map;
    EXPECT_EQ(ReadColumns(File(), list), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(ReadColumnMap(File(), map), 0);
    EXPECT_FALSE(fs::exists(File()));
    // A directory under the file's name exists but cannot be read as a file, which separates the
    // result -1 from the 0 of a missing file.
    fs::create_directory(File());
    EXPECT_EQ(ReadColumns(File(), list), -1);
    EXPECT_EQ(ReadColumnMap(File(), map), -1);
    // Starts with one entry to show that a failed read also empties the result.
    std::vector<FieldParam_T> columns{{}};
    EXPECT_EQ(ApplyFullProtocolColumns(File(), kWorkFields, columns), -1);
    EXPECT_TRUE(columns.empty());
}

// An existing file is returned under the name it has on disk. For a name that is not there the
// path is built from the folder and the name as given, so it can be used to create the file.
TEST_F(ColumnFiles, FileBesideTheProgramFoundWithoutCase) {
    Put(folder.dir() / "EXPORT.INI", "[Field_1]\nfield_name=DT\n");
    EXPECT_EQ(File(), folder.dir() / "EXPORT.INI");
    EXPECT_EQ(File(kFullProtocolColumnsFile), folder.dir() / "export2.ini");
}

// The result is the field's place counted from 0, one less than its section number in a full file:
// "I%" is 22 here and Field_23 there. Among grid columns of the same name the first counts, so DT
// is 130 and not 99; 0 means that the grid has no such column.
TEST(ColumnLookups, FieldsAndGridWidthsWithoutCase) {
    EXPECT_EQ(ColumnField({"i%", "", "", 1, 50}), 22);
    EXPECT_EQ(ColumnField({"dt", "", "", 1, 50}), 1);
    EXPECT_EQ(ColumnField({"Tag", "", "", 1, 50}), 47);
    EXPECT_EQ(ColumnField({"Nonexistent", "", "", 1, 50}), -1); // an empty column
    EXPECT_EQ(ColumnField({"", "", "", 1, 50}), -1);
    const GridColumn grid[] = {{"DT", 130}, {"Name", 200}, {"dt", 99}};
    EXPECT_EQ(GridColumnWidth(grid, "DT"), 130);
    EXPECT_EQ(GridColumnWidth(grid, "NAME"), 200);
    EXPECT_EQ(GridColumnWidth(grid, "Par"), 0);
    EXPECT_EQ(GridColumnWidth({}, "DT"), 0);
}

// ---- writing

TEST_F(ColumnFiles, ParamColumnsTakeTheGridWidthsHiddenSectionsUntouched) {
    Put(File(), "; columns of the parameter table\r\n"
                "[Field_1]\r\nfield_name=DT\r\ndesc=Дата, время\r\nshow=1\r\nwidth=110\r\n"
                "[Field_2]\r\nfield_name=N\r\ndesc=Обороты\r\nshow=0\r\nwidth=60\r\n"
                "[Field_3]\r\nField_Name=I\r\nwidth=70\r\nextra=kept\r\n");
    // One width per shown column, in file order. Field_2 is hidden and takes none, so 120 goes to
    // Field_1 and 75 to Field_3. In a shown section the keys keep their places, the missing ones
    // are added at its end, and unknown keys and comment lines stay.
    const int widths[] = {120, 75};
    ASSERT_TRUE(SaveParamColumns(File(), widths));
    EXPECT_EQ(Text(File()),
              "; columns of the parameter table\r\n"
              "[Field_1]\r\nfield_name=DT\r\ndesc=Дата, время\r\nshow=1\r\nwidth=120\r\n"
              "[Field_2]\r\nfield_name=N\r\ndesc=Обороты\r\nshow=0\r\nwidth=60\r\n"
              "[Field_3]\r\nfield_name=I\r\nwidth=75\r\nextra=kept\r\ndesc=\r\nshow=1\r\n");
    EXPECT_NE(Bytes(File()).find(platform::utf8ToCp1251("Дата, время")), std::string::npos);
}

// The operator's file may hold the byte Windows-1251 leaves unassigned: saving the widths keeps
// it, and the column reads back as it was.
TEST_F(ColumnFiles, SavingKeepsTheUnassignedByte) {
    // Written directly and not through Put, because the byte 98 has no character in Windows-1251
    // to convert from.
    std::ofstream(File(), std::ios::binary)
        << "; \x98\n[Field_1]\nfield_name=d\x98\ndesc=\x98\xC0\nwidth=10\n";
    ColumnList before;
    ASSERT_EQ(ReadColumns(File(), before), 0);
    const int widths[] = {40};
    ASSERT_TRUE(SaveParamColumns(File(), widths));
    EXPECT_EQ(Bytes(File()),
              "; \x98\n[Field_1]\nfield_name=d\x98\ndesc=\x98\xC0\nwidth=40\nshow=1\n");
    ColumnList after;
    ASSERT_EQ(ReadColumns(File(), after), 0);
    ASSERT_EQ(after.size(), 1u);
    // Only the width may differ after saving, so it is set here before the whole entries are
    // compared.
    before[0].width = 40;
    EXPECT_EQ(after[0], before[0]);
}

// Two columns are shown but only one width is given: the first takes 90, and the second keeps its
// 60 instead of getting a default.
TEST_F(ColumnFiles, ParamColumnsBeyondTheGridKeepTheirWidth) {
    Put(File(), "[Field_1]\nfield_name=DT\nwidth=110\n[Field_2]\nfield_name=N\nwidth=60\n");
    const int widths[] = {90};
    ASSERT_TRUE(SaveParamColumns(File(), widths));
    ColumnList list;
    ASSERT_EQ(ReadColumns(File(), list), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].width, 90);
    EXPECT_EQ(list[1].width, 60);
}

TEST_F(ColumnFiles, NothingToSaveCreatesNoFile) {
    ASSERT_TRUE(SaveParamColumns(File(), {}));
    EXPECT_FALSE(fs::exists(File()));
}

// The query alone decides which sections exist and how they are numbered, so Unknown, N and Par
// disappear. Id_data has no entry and gets its own name as text, hidden; Id has an entry without a
// text and keeps it empty. The grid's 130 replaces the width of DT, while its 0 for Id counts as
// no width and leaves 50.
TEST_F(ColumnFiles, FullProtocolRenumberedInQueryOrder) {
    const fs::path file = File(kFullProtocolColumnsFile);
    Put(file, "[Field_1]\nfield_name=Name\ndesc=Событие\nshow=0\nwidth=80\n"
              "[Field_2]\nfield_name=DT\ndesc=Дата, время\nshow=1\nwidth=115\n"
              "[Field_3]\nfield_name=Unknown\ndesc=Нет такого\n"
              "[Field_4]\nfield_name=Id\nshow=1\n"
              "[Field_5]\nfield_name=N\ndesc=Устаревшая\nshow=0\n"
              "[Field_6]\nfield_name=Par\n");
    const std::string_view query[] = {"Id_data", "DT", "Id", "Name"};
    const GridColumn grid[] = {{"DT", 130}, {"Id", 0}};
    ASSERT_TRUE(SaveFullProtocolColumns(file, query, grid));
    // The keys are set in the section that already bears the number. Old Field_4 held only
    // field_name and show, so Name, now written there, has show before desc.
    EXPECT_EQ(Text(file), "[Field_1]\nfield_name=Id_data\ndesc=Id_data\nshow=0\nwidth=50\n"
                          "[Field_2]\nfield_name=DT\ndesc=Дата, время\nshow=1\nwidth=130\n"
                          "[Field_3]\nfield_name=Id\ndesc=\nshow=1\nwidth=50\n"
                          "[Field_4]\nfield_name=Name\nshow=0\ndesc=Событие\nwidth=80\n");
}

TEST_F(ColumnFiles, FullProtocolWritesAll48Fields) {
    const fs::path file = File(kFullProtocolColumnsFile);
    Put(file, "[Field_1]\nfield_name=DT\ndesc=Дата, время\nshow=1\nwidth=115\n");
    const GridColumn grid[] = {{"DT", 130}};
    ASSERT_TRUE(SaveFullProtocolColumns(file, kWorkFields, grid));
    ColumnMap map;
    ASSERT_EQ(ReadColumnMap(file, map), 0);
    EXPECT_EQ(map.Size(), 48u);
    EXPECT_EQ(*map.Find("DT"), (FieldParam_T{"DT", "Дата, время", "Field_2", 1, 130}));
    EXPECT_EQ(*map.Find("I%"), (FieldParam_T{"I%", "I%", "Field_23", 0, 50}));
    EXPECT_EQ(*map.Find("Tag"), (FieldParam_T{"Tag", "Tag", "Field_48", 0, 50}));
    // The rewritten file reads the same: written again, it does not change.
    const std::string once = Bytes(file);
    // A second save starts from the numbering and defaults of the first, so any drift in them
    // would change the bytes.
    ASSERT_TRUE(SaveFullProtocolColumns(file, kWorkFields, grid));
    EXPECT_EQ(Bytes(file), once);
}

// An empty query must not count as a list of no columns: renumbering by it would remove all
// sections. The call reports success and leaves an existing file byte for byte as it was.
TEST_F(ColumnFiles, ClosedQueryWritesNothing) {
    const fs::path file = File(kFullProtocolColumnsFile);
    ASSERT_TRUE(SaveFullProtocolColumns(file, {}, {}));
    EXPECT_FALSE(fs::exists(file));
    Put(file, "[Field_1]\nfield_name=DT\n");
    const std::string before = Bytes(file);
    ASSERT_TRUE(SaveFullProtocolColumns(file, {}, {}));
    EXPECT_EQ(Bytes(file), before);
}

TEST_F(ColumnFiles, FailedWriteIsReportedAndLeavesNoFile) {
    // The parent folder does not exist, so the file cannot be opened. The writer has to name the
    // path on stderr and return false, and must not create the folder to get around the failure.
    const fs::path file = folder.dir() / "missing" / "export2.ini";
    const std::string_view query[] = {"DT"};
    // Capturing has to start before the call, as it holds only what is printed from then on.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteFullProtocolColumns(file, ColumnMap{}, query, {}));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(file.string()), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(file.parent_path()));
}

} // namespace
