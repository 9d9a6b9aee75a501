#include "Vantrel/Health/PresenceFacts.h"

#include "Vantrel/Support/SystemPresenceInfo.h"
#include "VantrelKit/Identity/InstanceIdentity.h"
#include "VantrelKit/Net/NetworkInterfaces.h"

#include <QCoreApplication>
#include <QSysInfo>

namespace vantrel {

PresenceFacts PresenceFacts::live()
{
    PresenceFacts facts;
    facts.hostName = [] { return InstanceIdentity::displayName(); };
    facts.primaryIPv4 = [] { return NetworkInterfaces::primaryIPv4Address(); };
    facts.modelIdentifier = [] { return InstanceIdentity::modelIdentifier(); };
    facts.lastInputSeconds = [] { return SystemPresenceInfo::lastInputSeconds(); };
    facts.platform = [] { return platformFor(QSysInfo::kernelVersion()); };
    facts.shortVersion = []() -> std::optional<QString> {
        const QString version = QCoreApplication::applicationVersion();
        if (version.isEmpty())
            return std::nullopt;
        return version;
    };
    facts.build = [] {
        return QCoreApplication::instance() ? QCoreApplication::instance()->property("build").toString() : QString();
    };
    return facts;
}

QString PresenceFacts::platformFor(const QString &kernelVersion)
{
    // The identity's own form is "Linux X.Y.Z"; the beacon spells the name in lower case.
    return QStringLiteral("linux ") + InstanceIdentity::platformStringFor(kernelVersion).mid(6);
}

QString PresenceFacts::versionString(const std::optional<QString> &shortVersion, const QString &build)
{
    const QString version = shortVersion.value_or(QStringLiteral("dev"));
    const QString trimmed = build.trimmed();
    if (!trimmed.isEmpty() && trimmed != version)
        return version + QStringLiteral(" (") + trimmed + QLatin1Char(')');
    return version;
}

} // namespace vantrel
