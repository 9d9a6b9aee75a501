#pragma once
// Shows a file in the desktop's file manager: first through the file manager's D-Bus interface
// (org.freedesktop.FileManager1.ShowItems, which opens the folder with the file selected), else
// by opening the file's folder through the URL opener. Never blocks; nothing throws.

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vantrel::FileRevealer {

struct Options
{
    std::optional<QDBusConnection> bus; // default: the session bus
    std::function<bool(const QUrl &)> openUrl; // default: QDesktopServices::openUrl
    int timeoutMs = 3000;
};

// Asks the file manager to show the items; true when it answered without an error.
QCoro::Task<bool> showItems(QDBusConnection bus, QStringList paths, int timeoutMs = 3000);
// Shows the path selected in the file manager, else opens the folder that holds it. True when
// either was accepted.
QCoro::Task<bool> reveal(QString path, Options options = {});
// The folder the fallback opens: the file's folder (a folder is shown by its parent as well).
QString containingFolder(const QString &path);

} // namespace vantrel::FileRevealer
