#include "VantrelKit/Identity/InstanceIdentity.h"

#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/SettingsSuite.h"
#include "VantrelKit/Text/NonEmptyText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QUuid>

namespace vantrel::InstanceIdentity {

QString sharedSuitePath()
{
    return SettingsSuite::filePath(QStringLiteral("ai.vantrel.shared"));
}

QString readOrCreateInstanceId(const QString &settingsFile)
{
    // Through the suite's opener: the file is private (0600) before anything is written to it.
    const auto settings = SettingsSuite::openFile(settingsFile);
    const QString stored = settings->value(QStringLiteral("instanceId")).toString().trimmed();
    if (!stored.isEmpty())
        return stored;
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // This run goes on with the new id; the next one makes another when it was not kept.
    if (const auto error
        = SettingsSuite::writeFile(settingsFile, { { QStringLiteral("instanceId"), QVariant(fresh) } }))
        Logger::make(QStringLiteral("instance")).error(QStringLiteral("instance id save failed: ") + *error);
    return fresh;
}

QString instanceId()
{
    static const QString value = readOrCreateInstanceId(sharedSuitePath());
    return value;
}

QString displayName()
{
    static const QString value = [] {
        const QString host = QSysInfo::machineHostName().trimmed();
        return host.isEmpty() ? QStringLiteral("vantrel") : host;
    }();
    return value;
}

std::optional<QString> modelIdentifier()
{
    static const std::optional<QString> value = []() -> std::optional<QString> {
        QFile file(QStringLiteral("/sys/class/dmi/id/product_name"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return nonEmpty(QString::fromUtf8(file.read(256)));
    }();
    return value;
}

QString deviceFamily()
{
    return QStringLiteral("Mac");
}

QString platformStringFor(const QString &kernelVersion)
{
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const auto match = numbers.match(kernelVersion);
    auto part = [&](int i) { return match.captured(i).isEmpty() ? QStringLiteral("0") : match.captured(i); };
    return QStringLiteral("Linux %1.%2.%3").arg(part(1), part(2), part(3));
}

QString platformString()
{
    static const QString value = platformStringFor(QSysInfo::kernelVersion());
    return value;
}

} // namespace vantrel::InstanceIdentity
