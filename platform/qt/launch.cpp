/*
 * Starts programs and opens help files, and tells the user in a warning box when that fails. Both
 * entry points check the file first, then call the ProgramStarter they were given, so the boxes
 * and checks work the same whatever does the starting. They return false after a box, so callers
 * need not report again.
 */
#include "platform/qt/launch.h"

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/qt/messages.h"

#include <QProcess>
#include <QStringList>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace fs = std::filesystem;

namespace {

void Warn(const std::string& text) {
    messageBox(text, applicationTitle(), MsgButtons::Ok, MsgIcon::Warning);
}

// Why a file that is there cannot be run by this user; empty when it can.
std::string WhyNotRunnable(const fs::path& file) {
    if (isExecutableFile(file))
        return {};
    // Copied at once, because the file system calls below may overwrite errno.
    const int error = errno;
    std::error_code ec;
    // status() follows links, so a link whose target is gone counts as not existing here, although
    // startProgramFile found the link itself.
    const fs::file_status status = fs::status(file, ec);
    if (!fs::exists(status))
        return "это ссылка на файл, которого нет";
    if (!fs::is_regular_file(status))
        return "это не файл программы";
    // The kind of file is settled before the system's error is used, since a folder or a device
    // needs its own wording.
    const std::string system = std::strerror(error);
    if (error == EACCES)
        return "нет права на запуск (" + system + ")";
    return "системная ошибка (" + system + ")";
}

} // namespace

StartOutcome startDetached(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingDir) {
    QStringList args;
    for (const auto& a : arguments)
        args << QString::fromStdString(a);
    // The QProcess is only a carrier for the settings: a detached program does not end when this
    // object is destroyed.
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments(args);
    process.setWorkingDirectory(QString::fromStdString(workingDir));
    if (process.startDetached())
        return true;
    return {false, process.errorString().toStdString()};
}

fs::path besideProgram(const fs::path& programPath, std::string_view name) {
    // The folder is made absolute first, so the result still holds when the program is started in
    // another working directory.
    return resolveNoCase(fs::absolute(fs::path(programDir(programPath))), name);
}

bool openHelpFile(const fs::path& file, const ProgramStarter& start) {
    std::error_code ec;
    // With the error_code form a failing check gives false instead of throwing, and a folder of
    // that name is refused too.
    if (!fs::is_regular_file(file, ec)) {
        Warn("Файл справки не найден: " + file.string());
        return false;
    }
    if (!start(kDocumentOpener, {file.string()}, file.parent_path().string())) {
        Warn("Не удалось открыть файл справки " + file.string() + ": нет программы " +
             kDocumentOpener + ".");
        return false;
    }
    return true;
}

bool startProgramFile(const fs::path& file, const std::string& workingDir,
                      const ProgramStarter& start) {
    std::error_code ec;
    // symlink_status looks at the link itself: a dangling link passes here and gets its own reason
    // from WhyNotRunnable rather than "not found".
    if (!fs::exists(fs::symlink_status(file, ec))) {
        Warn("Программа не найдена: " + file.string());
        return false;
    }
    const std::string cannot = "Не удалось запустить программу " + file.string();
    if (const std::string why = WhyNotRunnable(file); !why.empty()) {
        Warn(cannot + ": " + why + ".");
        return false;
    }
    // The checks above cannot foresee every refusal, so the starter's own reason, when it gives
    // one, is put in brackets after the name.
    if (const StartOutcome outcome = start(file.string(), {}, workingDir); !outcome) {
        Warn(cannot + (outcome.reason.empty() ? "." : " (" + outcome.reason + ")."));
        return false;
    }
    return true;
}

} // namespace platform
