#pragma once
// The parameter table "Протокол параметров": the rows of Par in the columns that "export.ini"
// chooses, behind a fixed column 0 and a fixed title row.
#include "main/views/Protocols.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace info {

inline constexpr int kParamFixedColumnWidth = 11;
inline constexpr std::string_view kParamColumnsError = "Не могу открыть файл настроек csv-таблицы";

// The data columns of the table: entry i of the file's column list gives column i + 1, titled by
// its desc, as wide as its width, showing its field (a name that is no column of Par shows
// nothing). nullopt when the file cannot be read; a missing file gives no columns.
std::optional<std::vector<ProtocolColumn>> ParamTableColumns(const std::filesystem::path& file);

} // namespace info
