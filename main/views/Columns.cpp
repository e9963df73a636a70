/*
 * Reads and writes the column files, ini texts whose sections Field_1, Field_2 and so on each
 * describe one grid column. ForEachSection walks the sections for two readers: ReadColumns keeps
 * the shown ones in file order, ReadColumnMap keeps all of them by field name. The full protocol
 * picks its columns from the map in the order of the query's fields. The two Save functions read
 * the file again before writing, so a save starts from the file's present contents; they leave a
 * missing file alone and give up on one that cannot be read.
 */
#include "main/views/Columns.h"

#include "main/store/O_dm.h"
#include "platform/codec.h"
#include "platform/ini.h"
#include "platform/ini_write.h"
#include "platform/paths.h"

#include <fstream>
#include <iostream>
#include <iterator>

namespace info {
namespace {

namespace fs = std::filesystem;

std::string SectionName(int n) {
    return "Field_" + std::to_string(n);
}

// A missing file reads as one without sections; nullopt when it exists but cannot be read.
std::optional<platform::IniFile> OpenColumnFile(const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // Tested before ec, because a missing file can set the error code as well and would then be
    // taken for an unreadable one.
    if (status.type() == fs::file_type::not_found)
        return platform::IniFile{};
    if (ec || fs::is_directory(status))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return std::nullopt;
    // The file is in code page 1251; it is converted here so that names and descriptions are UTF-8
    // from this point on.
    return platform::IniFile::fromText(platform::cp1251ToUtf8(bytes));
}

// A missing file reads as one without sections, but is never written back: a file made from
// nothing would hide every column of the full protocol.
bool ColumnFileExists(const fs::path& file) {
    std::error_code ec;
    // Only a clear "not found" counts as missing. With any other status error the file is taken to
    // exist, and the read that follows decides whether the save fails.
    return fs::status(file, ec).type() != fs::file_type::not_found;
}

// The section name is kept in the entry so that WriteColumns can put the width back where it came
// from. A section without a width gets 50.
FieldParam_T ReadEntry(const platform::IniFile& ini, const std::string& section, int show) {
    return {ini.readString(section, "field_name", ""), ini.readString(section, "desc", ""), section,
            show, ini.readInteger(section, "width", 50)};
}

// Calls `entry` for each section from "Field_1" up to the first one missing.
template <class F> int ForEachSection(const fs::path& file, F&& entry) {
    // Returns -1 when the file cannot be read and 0 otherwise, also for a missing file, where no
    // entry is visited. The numbering has to be without gaps: with Field_1, Field_2 and Field_4
    // the walk ends after two.
    const std::optional<platform::IniFile> ini = OpenColumnFile(file);
    if (!ini)
        return -1;
    for (int n = 1; ini->sectionExists(SectionName(n)); ++n)
        entry(*ini, SectionName(n));
    return 0;
}

void SetEntry(platform::IniText& ini, const FieldParam_T& e) {
    ini.set(e.section, "field_name", e.field_name);
    ini.set(e.section, "desc", e.desc);
    ini.set(e.section, "show", std::to_string(e.show));
    ini.set(e.section, "width", std::to_string(e.width));
}

bool Store(const fs::path& file, const std::string& text) {
    if (platform::writeIniText(file, text))
        return true;
    std::cerr << "info: cannot write the column file " << file.string() << '\n';
    return false;
}

} // namespace

fs::path ColumnFilePath(const fs::path& exeDir, std::string_view name) {
    return platform::resolveNoCase(exeDir, name);
}

// Names are upper-cased here and in Set, so the lookup ignores case. The result points into the
// map and is no longer valid once the map is cleared.
const FieldParam_T* ColumnMap::Find(std::string_view fieldName) const {
    const auto it = entries_.find(platform::upperUtf8(fieldName));
    return it == entries_.end() ? nullptr : &it->second;
}

void ColumnMap::Set(FieldParam_T entry) {
    // The key is made before the entry is moved from.
    std::string key = platform::upperUtf8(entry.field_name);
    entries_.insert_or_assign(std::move(key), std::move(entry));
}

int ReadColumns(const fs::path& file, ColumnList& list) {
    list.clear();
    return ForEachSection(file, [&](const platform::IniFile& ini, const std::string& section) {
        const int show = ini.readInteger(section, "show", 1);
        // Hidden sections are skipped but the others keep their section names: if Field_2 is
        // hidden, the second list entry belongs to Field_3.
        if (show != 0)
            list.push_back(ReadEntry(ini, section, show));
    });
}

int ReadColumnMap(const fs::path& file, ColumnMap& map) {
    map.Clear();
    return ForEachSection(file, [&](const platform::IniFile& ini, const std::string& section) {
        // Hidden entries are kept too, since the full protocol has its own test for what it shows.
        // If two sections name the same field, the later one wins.
        map.Set(ReadEntry(ini, section, ini.readInteger(section, "show", 1)));
    });
}

// The order comes from the query, not from the file, and a field without an entry in the map gets
// no column.
std::vector<FieldParam_T> FullProtocolColumns(const ColumnMap& map,
                                              std::span<const std::string_view> queryFields) {
    std::vector<FieldParam_T> columns;
    for (std::string_view field : queryFields)
        if (const FieldParam_T* e = map.Find(field); e && ShownInFullProtocol(*e))
            columns.push_back(*e);
    return columns;
}

// Clears the columns first, so after -1 the caller has none left from an earlier file. A missing
// file gives 0 with no columns.
int ApplyFullProtocolColumns(const fs::path& file, std::span<const std::string_view> queryFields,
                             std::vector<FieldParam_T>& columns) {
    columns.clear();
    ColumnMap map;
    if (ReadColumnMap(file, map) != 0)
        return -1;
    columns = FullProtocolColumns(map, queryFields);
    return 0;
}

int ColumnField(const FieldParam_T& entry) {
    return WorkField(entry.field_name);
}

int GridColumnWidth(std::span<const GridColumn> grid, std::string_view fieldName) {
    for (const GridColumn& c : grid)
        if (platform::equalsNoCase(c.field, fieldName))
            return c.width;
    // 0 stands for "no such column"; the caller accepts widths from 1 up, so a column of width 0
    // is treated the same way.
    return 0;
}

// Widths are matched to list entries by position, so they have to be in the order ReadColumns
// gave. Entries past the end of the widths keep the width they were read with. An empty list
// leaves the file untouched and counts as success.
bool WriteColumns(const fs::path& file, const ColumnList& list, std::span<const int> widths) {
    if (list.empty())
        return true;
    platform::IniText ini(platform::readIniText(file));
    for (std::size_t i = 0; i < list.size(); ++i) {
        FieldParam_T e = list[i];
        if (i < widths.size())
            e.width = widths[i];
        SetEntry(ini, e);
    }
    return Store(file, ini.text());
}

// Renumbers the sections from 1 in the order of the query. The entries come from the map, which
// was filled beforehand, so overwriting a section does not lose the field it described until now.
bool WriteFullProtocolColumns(const fs::path& file, const ColumnMap& map,
                              std::span<const std::string_view> queryFields,
                              std::span<const GridColumn> grid) {
    if (queryFields.empty())
        return true;
    platform::IniText ini(platform::readIniText(file));
    int n = 0;
    for (std::string_view name : queryFields) {
        FieldParam_T e;
        if (const FieldParam_T* described = map.Find(name)) {
            e = *described;
            // A field without a grid column (a hidden one) keeps the width of the file.
            if (const int width = GridColumnWidth(grid, name); width >= 1)
                e.width = width;
        } else {
            // A field the file does not describe is added as hidden, with its name as description
            // and width 50; the empty section name is filled in below.
            e = {std::string(name), std::string(name), "", 0, 50};
        }
        e.section = "field_" + std::to_string(++n);
        SetEntry(ini, e);
    }
    // A stale later section would be read after these and override them.
    std::string text = ini.text();
    // With three query fields and five old sections, Field_4 and Field_5 are removed. The text is
    // parsed again after each removal, and the loop ends at the first missing number, just as
    // ForEachSection does.
    for (int m = n + 1; platform::IniFile::fromText(text).sectionExists(SectionName(m)); ++m) {
        ini.removeSection(SectionName(m));
        text = ini.text();
    }
    return Store(file, text);
}

// A missing file counts as success and is not created. The widths have to belong to the shown
// columns in file order, because the list they are paired with is read afresh here.
bool SaveParamColumns(const fs::path& file, std::span<const int> widths) {
    if (!ColumnFileExists(file))
        return true;
    ColumnList list;
    if (ReadColumns(file, list) != 0)
        return false;
    return WriteColumns(file, list, widths);
}

bool SaveFullProtocolColumns(const fs::path& file, std::span<const std::string_view> queryFields,
                             std::span<const GridColumn> grid) {
    if (!ColumnFileExists(file))
        return true;
    ColumnMap map;
    // Stopping here matters: a failed read leaves the map empty, and writing from it would mark
    // every query field as hidden.
    if (ReadColumnMap(file, map) != 0)
        return false;
    return WriteFullProtocolColumns(file, map, queryFields, grid);
}

} // namespace info
