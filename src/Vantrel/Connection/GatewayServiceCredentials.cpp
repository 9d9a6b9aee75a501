#include "GatewayServiceCredentials.h"

#include "Vantrel/Platform/LaunchAgentPlist.h"
#include "VantrelKit/Platform/XdgFolders.h"

#include <QDir>

namespace vantrel::GatewayServiceUnit {

QString unitPath()
{
    return QDir(XdgFolders::configHome()).filePath(QStringLiteral("systemd/user/ai.vantrel.gateway.service"));
}

std::optional<GatewayServiceCredentials> readCredentials(const QString &path)
{
    // The unit reader knows systemd's quoting (and %% for %), as the tool wrote it.
    const auto snapshot = LaunchAgentPlist::snapshot(path);
    if (!snapshot)
        return std::nullopt;
    GatewayServiceCredentials credentials;
    credentials.token = snapshot->token;
    credentials.password = snapshot->password;
    return credentials;
}

} // namespace vantrel::GatewayServiceUnit
