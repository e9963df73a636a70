#include "platform/qt/launch.h"

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/qt/messages.h"

#include <QProcess>
#include <QStringList>

namespace platform {

namespace fs = std::filesystem;

namespace {

void Warn(const std::string& text) {
    messageBox(text, applicationTitle(), MsgButtons::Ok, MsgIcon::Warning);
}

} // namespace

bool startDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& workingDir) {
    QStringList args;
    for (const auto& a : arguments)
        args << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), args,
                                   QString::fromStdString(workingDir));
}

fs::path besideProgram(const fs::path& programPath, std::string_view name) {
    return resolveNoCase(fs::absolute(fs::path(programDir(programPath))), name);
}

bool openHelpFile(const fs::path& file, const ProgramStarter& start) {
    std::error_code ec;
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
    if (!isExecutableFile(file)) {
        Warn("Программа не найдена: " + file.string());
        return false;
    }
    if (!start(file.string(), {}, workingDir)) {
        Warn("Не удалось запустить программу " + file.string());
        return false;
    }
    return true;
}

} // namespace platform
