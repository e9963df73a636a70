// The column files an installation brings: they describe what the per-well window shows, read
// back unchanged when the window saves its widths, and make the full protocol and its CSV file
// readable.
#include "main/store/O_dm.h"
#include "main/views/Columns.h"
#include "main/views/CsvExport.h"
#include "main/views/ui/ProtocolModels.h"
#include "main/views/ui/WSkvag.h"
#include "tests/main/views/wskvag_fixture.h"
#include "tests/support/output_files.h"
#include "tests/support/temp_dir.h"

#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace info;
namespace fs = std::filesystem;

namespace {

const fs::path kDefaults = SL_DEFAULTS_DIR;

std::string Bytes(const fs::path& file) {
    return testsupport::ReadText(file);
}

// Copies of the shipped files in a folder of the test's own, where they may be rewritten.
struct ShippedCopies {
    ShippedCopies() {
        for (auto name : {kParamColumnsFile, kFullProtocolColumnsFile})
            fs::copy_file(kDefaults / name, dir.path() / name);
    }
    fs::path Param() const { return dir.path() / kParamColumnsFile; }
    fs::path Full() const { return dir.path() / kFullProtocolColumnsFile; }
    testsupport::TempDir dir;
};

TEST(ShippedColumnFiles, FullProtocolDescribesEveryFieldInQueryOrder) {
    ShippedCopies files;
    ColumnMap map;
    ASSERT_EQ(ReadColumnMap(files.Full(), map), 0);
    ASSERT_EQ(map.Size(), kWorkFields.size());
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < kWorkFields.size(); ++i) {
        const FieldParam_T* e = map.Find(kWorkFields[i]);
        ASSERT_NE(e, nullptr) << kWorkFields[i];
        EXPECT_EQ(e->section, "Field_" + std::to_string(i + 1));
        EXPECT_FALSE(e->desc.empty()) << e->field_name;
        if (ShownInFullProtocol(*e))
            shown.push_back(e->field_name + "=" + e->desc);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"DT=Дата, время", "Name=Событие", "Par=Параметры",
                                               "Regim=Режим", "N=N, об/мин", "I=Iвд, А",
                                               "UinAB=Uab, В", "UinBC=Ubc, В", "UinCA=Uca, В",
                                               "T1=T1, град", "Riz=Rиз, кОм"}));
}

TEST(ShippedColumnFiles, ParamTableColumnsNameWorkFields) {
    ShippedCopies files;
    ColumnList list;
    ASSERT_EQ(ReadColumns(files.Param(), list), 0);
    ASSERT_EQ(list.size(), 17u); // the column register's values and the mean current
    std::set<std::string> fields;
    for (const FieldParam_T& e : list) {
        EXPECT_GE(ColumnField(e), 0) << e.field_name;
        EXPECT_FALSE(e.desc.empty()) << e.field_name;
        fields.insert(e.field_name);
    }
    EXPECT_EQ(fields.size(), list.size());
    EXPECT_EQ(list.front().field_name, "DT");
}

// Closing the window with the columns as shipped rewrites the files with the same bytes.
TEST(ShippedColumnFiles, SavingTheShippedWidthsChangesNothing) {
    ShippedCopies files;
    const std::string param = Bytes(files.Param()), full = Bytes(files.Full());

    ColumnList list;
    ASSERT_EQ(ReadColumns(files.Param(), list), 0);
    std::vector<int> widths;
    for (const FieldParam_T& e : list)
        widths.push_back(e.width);
    ASSERT_TRUE(SaveParamColumns(files.Param(), widths));
    EXPECT_EQ(Bytes(files.Param()), param);

    std::vector<FieldParam_T> columns;
    ASSERT_EQ(ApplyFullProtocolColumns(files.Full(), kWorkFields, columns), 0);
    std::vector<GridColumn> grid;
    for (const FieldParam_T& e : columns)
        grid.push_back({e.field_name, e.width});
    ASSERT_TRUE(SaveFullProtocolColumns(files.Full(), kWorkFields, grid));
    EXPECT_EQ(Bytes(files.Full()), full);
}

// Without a column file nothing is written back: a file made from nothing would hide every
// column.
TEST(ShippedColumnFiles, AMissingFileIsNotWrittenBack) {
    testsupport::TempDir dir;
    const fs::path param = dir.path() / kParamColumnsFile;
    const fs::path full = dir.path() / kFullProtocolColumnsFile;
    const int widths[] = {100};
    const GridColumn grid[] = {{"DT", 130}};
    EXPECT_TRUE(SaveParamColumns(param, widths));
    EXPECT_TRUE(SaveFullProtocolColumns(full, kWorkFields, grid));
    EXPECT_FALSE(fs::exists(param));
    EXPECT_FALSE(fs::exists(full));
}

class ShippedColumnsWindow : public viewstest::WSkvagFixture {};

// The full protocol shows the shipped titles, and its CSV file holds them and the values.
TEST_F(ShippedColumnsWindow, FullProtocolAndItsCsvFileAreReadable) {
    station(testsupport::WellDescription(), 40);
    for (auto name : {kParamColumnsFile, kFullProtocolColumnsFile})
        fs::copy_file(kDefaults / name, folder->dir() / name);
    openAndLoad();
    ASSERT_TRUE(script.shown.empty());
    const ProtocolTableModel* full = w->FullProtocolModel();
    ASSERT_EQ(full->columnCount(), 11);
    EXPECT_EQ(full->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Дата, время"));
    EXPECT_EQ(full->headerData(4, Qt::Horizontal).toString(), QStringLiteral("N, об/мин"));
    EXPECT_EQ(w->DBGridFullProtocol->columnWidth(1), 190);
    // A parameter record's speed: 2800 at the first record, then rising.
    EXPECT_EQ(full->data(full->index(0, 4)).toString(), QStringLiteral("2800"));

    testsupport::TempDir out;
    w->ExportCsvDialog = [&](QWidget*, const std::string&) { return out.path() / "full.csv"; };
    w->tbtFullProtExport->click();
    const std::vector<std::string> lines = testsupport::CsvLines(out.path() / "full.csv");
    ASSERT_GT(lines.size(), 5u);
    EXPECT_EQ(lines[1], "Дата, время;Событие;Параметры;Режим;N, об/мин;Iвд, А;Uab, В;Ubc, В;"
                        "Uca, В;T1, град;Rиз, кОм;");
    EXPECT_EQ(lines[4].rfind("01.02.2010 8:00:00;Параметры станции;;0.", 0), 0u) << lines[4];
    EXPECT_TRUE(script.shown.empty());
}

} // namespace
