/*
 * Asks where to save a file and repeats the question until the answer is usable or the user
 * cancels. An accepted name must pass CheckSaveTarget and, if the file exists, a question about
 * replacing it; failing either brings the same dialog back. Nothing is written here: the caller
 * gets the path, or nullopt after a cancel.
 */
#include "main/views/ui/SaveDialog.h"

#include "main/views/CsvExport.h"
#include "platform/qt/messages.h"
#include "platform/qt/text.h"

#include <QDir>
#include <QFileDialog>
#include <QSplitter>

namespace info {

namespace {

// What the dialog says about a file it cannot return; empty when it can.
std::string Refusal(const std::filesystem::path& file) {
    const std::string name = file.string();
    switch (CheckSaveTarget(file)) {
    case SaveTarget::Ok:
        return {};
    case SaveTarget::NoFolder:
        return name + "\nПуть не существует.\nПроверьте правильность указанного пути.";
    case SaveTarget::NotAFile:
        return name + "\nЭто не файл.\nИспользуйте другое имя файла.";
    case SaveTarget::ReadOnly:
        return name + "\nЭтот файл доступен только для чтения.\nИспользуйте другое имя файла.";
    }
    // Reached only for a value outside the enumerators, which then counts as no refusal.
    return {};
}

} // namespace

std::optional<std::filesystem::path> ShowSaveDialog(QWidget* owner, const SaveDialogKind& kind,
                                                    const std::string& folder,
                                                    const std::string& fileName) {
    // With an error code, a folder that cannot be examined counts as missing instead of throwing,
    // and the dialog starts in the current directory.
    std::error_code ec;
    const QString start = !folder.empty() && std::filesystem::is_directory(folder, ec)
                              ? platform::qtText(folder)
                              : QDir::currentPath();
    QFileDialog dialog(owner, platform::qtText(kind.caption), start, platform::qtText(kind.filter));
    dialog.setObjectName(platform::qtText(kind.objectName));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The questions go through the program's message service; Qt's own dialog keeps them there.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Qt adds the suffix to a name typed without one, so the checks below see the final name: with
    // the suffix csv, "report" arrives as "report.csv".
    if (!kind.suffix.empty())
        dialog.setDefaultSuffix(platform::qtText(kind.suffix));
    if (!fileName.empty())
        dialog.selectFile(platform::qtText(fileName));
    // Room for the places on the left ("Компьютер") beside the files.
    dialog.resize(720, 420);
    // The name belongs to the inside of Qt's own dialog, so the splitter may not be found; the
    // dialog then keeps its default proportions. The two sizes add up to the width of 720 set
    // above.
    if (auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter")))
        splitter->setSizes({150, 570});
    while (dialog.exec() == QDialog::Accepted) {
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty())
            continue;
        const std::filesystem::path file(chosen.first().toStdString());
        if (const std::string refusal = Refusal(file); !refusal.empty()) {
            platform::messageBox(refusal, kind.caption, platform::MsgButtons::Ok,
                                 platform::MsgIcon::Warning);
            continue;
        }
        // Asked only after the target has passed the checks, so a read-only file is refused
        // outright and never offered for replacement.
        if (std::filesystem::exists(file) &&
            !platform::askYesNo(file.string() + " уже существует.\nВы хотите заменить его?",
                                "Подтвердить сохранение в виде"))
            continue;
        return file;
    }
    return std::nullopt;
}

} // namespace info
