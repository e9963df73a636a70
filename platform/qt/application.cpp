#include "platform/qt/application.h"

#include "platform/qt/app_errors.h"
#include "platform/qt/file_dialog.h"

#include <QLibraryInfo>
#include <QLocale>

#include <iostream>

namespace platform {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The programs speak Russian whatever the machine's locale: so do Qt's own buttons ("Да",
    // "Нет", "Отмена"). Without the translations installed they stay English, and we say so.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    translated_ = translator_.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"),
                                   QStringLiteral("_"), folder) &&
                  installTranslator(&translator_);
    if (!translated_)
        std::cerr << "Qt's Russian translations (qtbase_ru.qm) not found in "
                  << folder.toStdString() << ": Qt's own texts stay in English\n";
}

bool Application::notify(QObject* receiver, QEvent* event) {
    speakRussianWhenShown(receiver, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleUncaught(std::current_exception());
        return false;
    }
}

} // namespace platform
