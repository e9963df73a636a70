#pragma once
// The save dialogs of the per-well window and the report preview: the CSV exports, a report
// printed to a PDF file and a report saved as text.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace info {

struct SaveDialogKind {
    std::string_view caption;
    std::string_view filter;
    std::string_view suffix; // added to a name typed without one; empty: nothing added
    std::string_view objectName;
};

inline constexpr SaveDialogKind kCsvSaveDialog{"Сохранить как", "*.csv", "", "ExportCsvDialog"};
inline constexpr SaveDialogKind kPdfSaveDialog{"Печать в файл PDF", "Файлы PDF (*.pdf)", "pdf",
                                               "PdfSaveDialog"};
inline constexpr SaveDialogKind kTextSaveDialog{
    "Сохранение отчета в текстовом виде", "Файлы протоколов (*.txt)", "txt", "TextSaveDialog"};

// Shows the dialog with the suggested file name (none when empty) in `folder` (empty: the
// current folder, as is a folder that is not there): an existing folder and a file that may be
// written required (the dialog asks again otherwise), a question before an existing file is
// replaced (No: the dialog again). The chosen file, or nothing when cancelled.
std::optional<std::filesystem::path> ShowSaveDialog(QWidget* owner, const SaveDialogKind& kind,
                                                    const std::string& folder,
                                                    const std::string& fileName);

// The save dialog of the CSV exports, ExportCsvDialog.
inline std::optional<std::filesystem::path>
ShowExportCsvDialog(QWidget* owner, const std::string& folder, const std::string& fileName) {
    return ShowSaveDialog(owner, kCsvSaveDialog, folder, fileName);
}

} // namespace info
