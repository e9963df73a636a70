#pragma once
// Qt's own file dialog in Russian throughout. The installed translations leave the kind of an
// entry ("Folder", "csv File") in English, and the sizes and dates follow the machine's locale
// ("17 Dec 2024"): the dialog's list shows them the Russian way instead.
class QEvent;
class QFileDialog;
class QObject;

namespace platform {

// Gives the dialog's list Russian kinds ("Папка", "Файл csv"), sizes ("1,5 кБ") and dates
// ("17.12.2024 21:27"). The dialog owns what it adds.
void speakRussian(QFileDialog& dialog);

// For the application's event hook: a file dialog of Qt's own (the programs' and those that
// Qt's other standard dialogs open) speaks Russian from its first showing on.
void speakRussianWhenShown(QObject* receiver, const QEvent* event);

} // namespace platform
