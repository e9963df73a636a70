#include "main/store/ui/InfoStart.h"

#include "main/store/O_cfg.h"
#include "main/store/Session.h"
#include "main/store/StartFailure.h"
#include "platform/error_message.h"
#include "platform/paths.h"
#include "platform/qt/messages.h"

#include <filesystem>
#include <optional>
#include <string>

namespace info {

namespace fs = std::filesystem;

namespace {

struct Folders {
    fs::path data, arcdata;
};

Folders FoldersOf(Session& session) {
    try {
        const TCfg& cfg = session.EnsureDescription();
        return {cfg.DataDir, cfg.ArcdataDir};
    } catch (...) {
        const fs::path dir(platform::programDir(session.ProgramPath()));
        return {dir / "Data", dir / "Arcdata"};
    }
}

int ErrorBox(const std::string& text, platform::MsgButtons buttons = platform::MsgButtons::Ok) {
    return platform::messageBox(text, platform::applicationTitle(), buttons,
                                platform::MsgIcon::Error);
}

// The damaged database goes aside and the backup copy comes back; then the start once more.
void Restore(Session& session, const Folders& folders) {
    fs::path aside;
    try {
        aside = RestoreFromBackup(folders.data, folders.arcdata);
    } catch (...) {
        ErrorBox("Не удалось восстановить информацию: " +
                 platform::exceptionMessage(std::current_exception()));
        return;
    }
    if (const std::exception_ptr again = session.Start()) {
        ErrorBox(DescribeStartFailure(again, folders.data).text);
        return;
    }
    platform::messageBox(
        "Информация восстановлена\nПовреждённый файл сохранён как " + aside.string(), "Сообщение");
}

} // namespace

void StartDataModule(Session& session) {
    const std::exception_ptr error = session.Start();
    if (!error)
        return;
    const Folders folders = FoldersOf(session);
    const StartFailure failure = DescribeStartFailure(error, folders.data);
    if (!failure.damaged) {
        ErrorBox(failure.text);
        return;
    }
    const std::optional<fs::path> backup = UsableBackup(folders.arcdata);
    if (!backup) {
        ErrorBox(failure.text + "\n\nРезервной копии базы данных в папке " +
                 folders.arcdata.string() + " нет.");
        return;
    }
    if (ErrorBox(failure.text + "\n\nВосстановить информацию из резервной копии " +
                     backup->string() + "?",
                 platform::MsgButtons::YesNo) == platform::mrYes)
        Restore(session, folders);
}

} // namespace info
