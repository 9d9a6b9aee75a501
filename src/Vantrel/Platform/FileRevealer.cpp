#include "Vantrel/Platform/FileRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

#include <QCoro/QCoroSignal>

namespace vantrel::FileRevealer {

using namespace Qt::StringLiterals;

QCoro::Task<bool> showItems(QDBusConnection bus, QStringList paths, int timeoutMs)
{
    if (!bus.isConnected() || paths.isEmpty())
        co_return false;
    QStringList uris;
    for (const QString &path : std::as_const(paths))
        uris << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s,
        u"/org/freedesktop/FileManager1"_s, u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    call << uris << QString();
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, timeoutMs));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return !watcher.isError();
}

QString containingFolder(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

QCoro::Task<bool> reveal(QString path, Options options)
{
    const QDBusConnection bus = options.bus ? *options.bus : QDBusConnection::sessionBus();
    const QStringList items { path };
    const bool shown = co_await showItems(bus, items, options.timeoutMs);
    if (shown)
        co_return true;
    const QUrl folder = QUrl::fromLocalFile(containingFolder(path));
    co_return options.openUrl ? options.openUrl(folder) : QDesktopServices::openUrl(folder);
}

} // namespace vantrel::FileRevealer
