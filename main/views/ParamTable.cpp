/*
 * Turns the shown sections of a column file into table columns in the same order, keeping an
 * unreadable file distinct from an empty list.
 */
#include "main/views/ParamTable.h"

#include "main/views/Columns.h"

namespace info {

std::optional<std::vector<ProtocolColumn>> ParamTableColumns(const std::filesystem::path& file) {
    ColumnList list;
    if (ReadColumns(file, list) != 0)
        return std::nullopt;
    std::vector<ProtocolColumn> columns;
    columns.reserve(list.size());
    for (const FieldParam_T& e : list)
        columns.push_back({ColumnField(e), e.desc, e.width});
    return columns;
}

} // namespace info
