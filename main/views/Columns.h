#pragma once
// The column files of the per-well window: "export.ini" (parameter table and its CSV export) and
// "export2.ini" (full protocol grid and its CSV export). Sections "Field_1", "Field_2", ... each
// describe one column; the operator edits them, the window writes widths back. Both files live
// beside the program file, in Windows-1251.
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace info {

inline constexpr std::string_view kParamColumnsFile = "export.ini";
inline constexpr std::string_view kFullProtocolColumnsFile = "export2.ini";

// The column file of that name beside the program file (an existing one found without case).
std::filesystem::path ColumnFilePath(const std::filesystem::path& exeDir, std::string_view name);

// One column entry.
struct FieldParam_T {
    std::string field_name;
    std::string desc;
    std::string section; // read from, or to be written to
    int show = 1;
    int width = 50;
    bool operator==(const FieldParam_T&) const = default;
};

// The shown sections of "export.ini" in section order.
using ColumnList = std::vector<FieldParam_T>;

// Every section of a file by field name, names compared without case; a later section of the
// same field replaces an earlier one.
class ColumnMap {
public:
    const FieldParam_T* Find(std::string_view fieldName) const;
    void Set(FieldParam_T entry);
    void Clear() { entries_.clear(); }
    std::size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }

private:
    std::map<std::string, FieldParam_T> entries_; // upper-cased field name -> entry
};

// 0, or -1 when the file exists but cannot be read. A missing file has no sections.
int ReadColumns(const std::filesystem::path& file, ColumnList& list);
int ReadColumnMap(const std::filesystem::path& file, ColumnMap& map);

// Shown in the full protocol (grid and CSV): only "show" 1 counts there.
inline bool ShownInFullProtocol(const FieldParam_T& entry) {
    return entry.show == 1;
}
// The full protocol's columns: the query's fields in query order that the map shows.
std::vector<FieldParam_T> FullProtocolColumns(const ColumnMap& map,
                                              std::span<const std::string_view> queryFields);

// The full-protocol grid's columns read from the file: 0, or -1 when it cannot be read (the
// columns are then empty).
int ApplyFullProtocolColumns(const std::filesystem::path& file,
                             std::span<const std::string_view> queryFields,
                             std::vector<FieldParam_T>& columns);

// Position of the entry's field among the 48 fields of data and Par (case ignored); -1 when it
// names none: such a column stays empty.
int ColumnField(const FieldParam_T& entry);

// A column of a grid bound to a data set: the field it shows and its width in pixels.
struct GridColumn {
    std::string field;
    int width = 0;
};
// Width of the first column showing that field (case ignored); 0 when there is none.
int GridColumnWidth(std::span<const GridColumn> grid, std::string_view fieldName);

// Writes each entry back into its section with the width of grid column i + 1 (widths[i]); an
// entry beyond the grid's columns keeps its width. False when the file could not be written
// (also reported on stderr).
bool WriteColumns(const std::filesystem::path& file, const ColumnList& list,
                  std::span<const int> widths);
// Rewrites the file in the query's field order ("field_1" ...): described fields keep field name,
// title and show, and take the grid's width (the file's when the grid has no column for them);
// others become hidden entries titled by their name, width 50. Sections above the new count
// are removed. A closed query (no fields) writes nothing.
bool WriteFullProtocolColumns(const std::filesystem::path& file, const ColumnMap& map,
                              std::span<const std::string_view> queryFields,
                              std::span<const GridColumn> grid);

// Read, then written back: the parameter table's widths; the full protocol's layout. A file
// that is missing or cannot be read is left as it is.
bool SaveParamColumns(const std::filesystem::path& file, std::span<const int> widths);
bool SaveFullProtocolColumns(const std::filesystem::path& file,
                             std::span<const std::string_view> queryFields,
                             std::span<const GridColumn> grid);

} // namespace info
