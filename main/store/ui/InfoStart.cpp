/*
 * Tells the operator why the database cannot be used and, for a damaged file with a usable backup,
 * offers to restore it. StartDataModule and EnsureDatabase first let the session try, then pass
 * its error through DescribeStartFailure to SayDatabaseFailure. True from there means that the
 * backup was restored and opened, so both callers then report no error.
 */
#include "main/store/ui/InfoStart.h"

#include "main/store/Session.h"
#include "main/store/StartFailure.h"
#include "platform/error_message.h"
#include "platform/qt/messages.h"

#include <filesystem>
#include <optional>
#include <string>

namespace info {

namespace fs = std::filesystem;

namespace {

int ErrorBox(const std::string& text, platform::MsgButtons buttons = platform::MsgButtons::Ok) {
    return platform::messageBox(text, platform::applicationTitle(), buttons,
                                platform::MsgIcon::Error);
}

// The damaged database goes aside and the backup copy comes back; then it is opened.
bool Restore(Session& session, const DatabaseFolders& folders) {
    fs::path aside;
    try {
        aside = session.RestoreDatabase();
    } catch (...) {
        ErrorBox("Не удалось восстановить информацию: " +
                 platform::exceptionMessage(std::current_exception()));
        return false;
    }
    // A second failure is only shown, without offering another restore, so the dialogs cannot go
    // round in a loop.
    if (const std::exception_ptr again = session.OpenDatabase()) {
        ErrorBox(DescribeStartFailure(again, folders.data).text);
        return false;
    }
    platform::messageBox(
        "Информация восстановлена\nПовреждённый файл сохранён как " + aside.string(), "Сообщение");
    return true;
}

} // namespace

bool SayDatabaseFailure(Session& session, const StartFailure& failure,
                        const std::function<void()>& beforeRestore) {
    if (!failure.damaged) {
        ErrorBox(failure.text);
        return false;
    }
    const DatabaseFolders folders = session.Folders();
    // Checked before the question, so a copy that fails the check is not offered.
    const std::optional<fs::path> backup = UsableBackup(folders.arcdata);
    if (!backup) {
        ErrorBox(failure.text + "\n\nРезервной копии базы данных в папке " +
                 folders.arcdata.string() + " нет.");
        return false;
    }
    // Any answer but yes returns before a file is touched.
    if (ErrorBox(failure.text + "\n\nВосстановить информацию из резервной копии " +
                     backup->string() + "?",
                 platform::MsgButtons::YesNo) != platform::mrYes)
        return false;
    // Runs after the consent and before Restore closes the database: the caller's last chance to
    // let go of what uses it. An empty function would throw if called.
    if (beforeRestore)
        beforeRestore();
    return Restore(session, folders);
}

std::exception_ptr StartDataModule(Session& session) {
    const std::exception_ptr error = session.Start();
    // Session.Folders works even without a description, so the message can name the folder after a
    // failed start.
    if (error && SayDatabaseFailure(session, DescribeStartFailure(error, session.Folders().data)))
        return nullptr; // restored
    return error;
}

bool EnsureDatabase(Session& session, const std::function<void()>& beforeRestore,
                    std::exception_ptr* failure) {
    const std::exception_ptr error = session.OpenDatabase();
    // Stored before any dialog opens, so the caller's variable already holds the reason while the
    // boxes are up; a successful restore clears it below.
    if (failure)
        *failure = error;
    if (!error)
        return true;
    if (!SayDatabaseFailure(session, DescribeStartFailure(error, session.Folders().data),
                            beforeRestore))
        return false;
    if (failure)
        *failure = nullptr; // restored
    return true;
}

} // namespace info
