#include "GatewayServiceCredentials.h"

#include "Vantrel/Platform/FileStamp.h"
#include "Vantrel/Platform/LaunchAgentPlist.h"
#include "VantrelKit/Platform/XdgFolders.h"

#include <QDateTime>
#include <QDir>
#include <QMutex>

namespace vantrel::GatewayServiceUnit {

QString unitPath()
{
    return QDir(XdgFolders::configHome()).filePath(QStringLiteral("systemd/user/ai.vantrel.gateway.service"));
}

std::optional<GatewayServiceCredentials> readCredentials(const QString &path)
{
    // The endpoint asks for the token and the password on every pass of the node registration
    // loop: the unit is read again only when it changed.
    struct LastRead
    {
        QMutex mutex;
        QString path;
        std::optional<FileStamp> stamp;
        std::optional<GatewayServiceCredentials> credentials;
    };
    static LastRead last;
    const std::optional<FileStamp> stamp = FileStamp::of(path);
    if (!stamp)
        return std::nullopt;
    {
        QMutexLocker lock(&last.mutex);
        if (last.stamp && last.path == path && *last.stamp == *stamp)
            return last.credentials;
    }
    // The unit reader knows systemd's quoting (and %% for %), as the tool wrote it.
    const auto snapshot = LaunchAgentPlist::snapshot(path);
    std::optional<GatewayServiceCredentials> credentials;
    if (snapshot)
        credentials = GatewayServiceCredentials { snapshot->token, snapshot->password };
    if (stamp->isSettled(QDateTime::currentMSecsSinceEpoch())) {
        QMutexLocker lock(&last.mutex);
        last.path = path;
        last.stamp = stamp;
        last.credentials = credentials;
    }
    return credentials;
}

} // namespace vantrel::GatewayServiceUnit
