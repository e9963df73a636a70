// The per-well window's column files, which the operator edits by hand. Input: the file's bytes
// up to a zero byte, then the grid the window would save back (widths, the query's fields). The
// file is read both ways, saved the way the window saves it, and must read back as saved.
#include "main/store/O_dm.h"
#include "main/views/Columns.h"
#include "platform/codec.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

using namespace info;
namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& file, std::span<const std::uint8_t> bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    fuzz::expect(static_cast<bool>(out), "the input file is written");
}

ColumnList ReadList(const fs::path& file) {
    ColumnList list;
    fuzz::expect(ReadColumns(file, list) == 0, "a readable file reads");
    for (const FieldParam_T& e : list)
        fuzz::expect(e.show != 0, "only shown sections are listed");
    return list;
}

// The parameter table's save: same entries, the grid's widths where the grid has a column.
void CheckParamSave(const fs::path& file, fuzz::Reader& r) {
    const ColumnList before = ReadList(file);
    std::vector<int> widths(r.u8() % 12);
    for (int& w : widths)
        w = static_cast<std::int16_t>(r.u16());
    fuzz::expect(SaveParamColumns(file, widths), "the parameter columns are saved");
    const ColumnList after = ReadList(file);
    fuzz::expect(after.size() == before.size(), "the same columns after saving");
    for (std::size_t i = 0; i < after.size(); ++i) {
        FieldParam_T expected = before[i];
        if (i < widths.size())
            expected.width = widths[i];
        fuzz::expect(after[i] == expected, "a column reads back as saved");
    }
}

// The query's fields: a subset of the work fields in their order, picked by the input.
std::vector<std::string_view> QueryFields(fuzz::Reader& r) {
    std::vector<std::string_view> fields;
    for (std::size_t i = 0; i < kWorkFields.size(); i += 8) {
        const std::uint8_t bits = r.u8();
        for (std::size_t b = 0; b < 8; ++b)
            if (bits >> b & 1)
                fields.push_back(kWorkFields[i + b]);
    }
    return fields;
}

// The full protocol's save: every query field gets a section in query order; the shown ones
// come back as the grid's columns with the grid's widths.
void CheckFullSave(const fs::path& file, fuzz::Reader& r) {
    const std::vector<std::string_view> query = QueryFields(r);
    std::vector<FieldParam_T> columns;
    fuzz::expect(ApplyFullProtocolColumns(file, query, columns) == 0, "the full columns read");
    std::vector<GridColumn> grid;
    for (const FieldParam_T& c : columns) {
        fuzz::expect(ShownInFullProtocol(c), "only shown fields are columns");
        const int field = ColumnField(c);
        fuzz::expect(field >= -1 && field < static_cast<int>(kWorkFields.size()), "field range");
        grid.push_back({c.field_name, 1 + r.u8()});
    }
    fuzz::expect(SaveFullProtocolColumns(file, query, grid), "the full columns are saved");
    std::vector<FieldParam_T> after;
    fuzz::expect(ApplyFullProtocolColumns(file, query, after) == 0, "the saved file reads");
    ColumnMap map;
    fuzz::expect(ReadColumnMap(file, map) == 0, "the saved map reads");
    if (!query.empty())
        fuzz::expect(map.Size() == query.size(), "one section per query field");
    fuzz::expect(after.size() == columns.size(), "the same shown columns after saving");
    for (std::size_t i = 0; i < after.size(); ++i) {
        fuzz::expect(platform::equalsNoCase(after[i].field_name, columns[i].field_name),
                     "columns in query order");
        fuzz::expect(after[i].desc == columns[i].desc, "titles kept");
        fuzz::expect(after[i].width == grid[i].width, "the grid's width saved");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const testsupport::TempDir dir;
    const fs::path file = dir.path() / std::string(kParamColumnsFile);
    fuzz::Reader r({data, size});
    const std::span<const std::uint8_t> text = r.until(0);
    const bool full = r.flag();
    WriteFile(file, text);
    if (full)
        CheckFullSave(file, r);
    else
        CheckParamSave(file, r);
    return 0;
}
