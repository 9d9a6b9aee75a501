#include "Vantrel/GeneralPane/LogRevealer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace vantrel {

namespace {

class DesktopLogRevealer final : public LogRevealer
{
public:
    void revealFile(const QString &path) override
    {
        const QString folder = QFileInfo(path).absolutePath();
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("ShowItems"));
        call << QStringList { QUrl::fromLocalFile(path).toString() } << QString();
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher *w) {
            if (QDBusPendingReply<> reply = *w; reply.isError())
                QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
            w->deleteLater();
        });
    }
};

} // namespace

std::shared_ptr<LogRevealer> LogRevealer::makeDesktop()
{
    return std::make_shared<DesktopLogRevealer>();
}

} // namespace vantrel
