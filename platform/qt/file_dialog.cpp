/*
 * Puts a proxy model between Qt's file system model and the dialog's list that rewrites the size,
 * kind and date texts and passes everything else through. An event hook calls
 * speakRussianWhenShown, which hands a file dialog without a proxy to speakRussian; the list then
 * asks RussianColumns for each cell.
 */
#include "platform/qt/file_dialog.h"

#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStyle>
#include <QTreeView>

namespace platform {

namespace {

// The columns of Qt's file list.
enum Column { kName, kSize, kKind, kDate };

QString Kind(const QFileInfo& info) {
    // A root is a directory too, so it has to be tested first.
    if (info.isRoot())
        return QStringLiteral("Диск");
    if (info.isDir())
        return QStringLiteral("Папка");
    // suffix() is the part after the last dot: "a.tar.gz" gives "Файл gz".
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("Файл") : QStringLiteral("Файл ") + suffix;
}

QString Size(const QFileInfo& info) {
    if (info.isDir())
        return {};
    // The traditional format counts in steps of 1024, so 1536 bytes become 1.5 units, with a
    // decimal comma.
    return QLocale(QLocale::Russian, QLocale::Russia)
        .formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat);
}

class RussianColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // Only the display text is replaced; icons, alignment and other roles come from the source
        // model, as do the names.
        if (role != Qt::DisplayRole || !files || index.column() == kName)
            return QIdentityProxyModel::data(index, role);
        // fileInfo() knows only the source model's indexes, hence the mapping.
        const QFileInfo info = files->fileInfo(mapToSource(index));
        switch (index.column()) {
        case kSize:
            return Size(info);
        case kKind:
            return Kind(info);
        case kDate:
            return info.lastModified().toString(QStringLiteral("dd.MM.yyyy H:mm"));
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

} // namespace

void speakRussian(QFileDialog& dialog) {
    dialog.setProxyModel(new RussianColumns(&dialog));
    // Room for a whole date, which is longer than Qt's own column takes.
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        // Zeros stand in for the digits of the longest date; the header's margins on both sides
        // and 8 spare pixels are added.
        const int date = list->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00"));
        list->header()->resizeSection(
            kDate,
            date + 2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list) + 8);
    }
}

} // namespace platform

namespace platform {

void speakRussianWhenShown(QObject* receiver, const QEvent* event) {
    if (event->type() != QEvent::Show)
        return;
    // A dialog is shown many times but gets one proxy; one that already has a proxy keeps it.
    if (auto* dialog = qobject_cast<QFileDialog*>(receiver); dialog && !dialog->proxyModel())
        speakRussian(*dialog);
}

} // namespace platform
