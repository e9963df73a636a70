#pragma once
// The save dialog of the CSV exports, ExportCsvDialog.
#include <filesystem>
#include <optional>
#include <string>

class QWidget;

namespace info {

// Shows the dialog with the suggested file name in `folder` (empty: the current folder, as is a
// folder that is not there): the filter "*.csv", no
// extension added, an existing folder and a file that may be written required (the dialog asks
// again otherwise), a question before an existing file is replaced. The chosen file, or nothing
// when cancelled.
std::optional<std::filesystem::path> ShowExportCsvDialog(QWidget* owner, const std::string& folder,
                                                         const std::string& fileName);

} // namespace info
