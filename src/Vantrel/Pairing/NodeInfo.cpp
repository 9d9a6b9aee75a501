#include "Vantrel/Pairing/NodeInfo.h"

#include "VantrelKit/Text/NonEmptyText.h"

namespace vantrel {

bool NodeMenuEntryFormatter::isGateway(const NodeInfo &entry)
{
    return entry.nodeId == QLatin1String("gateway");
}

QString NodeMenuEntryFormatter::primaryName(const NodeInfo &entry)
{
    if (const auto name = nonEmpty(entry.displayName))
        return *name;
    return isGateway(entry) ? QStringLiteral("Gateway") : entry.nodeId;
}

QString NodeMenuEntryFormatter::statusWord(const NodeInfo &entry)
{
    if (entry.connected.value_or(false))
        return QStringLiteral("connected");
    if (isGateway(entry))
        return QStringLiteral("disconnected");
    return entry.paired.value_or(false) ? QStringLiteral("paired") : QStringLiteral("unpaired");
}

std::optional<QString> NodeMenuEntryFormatter::platformText(const NodeInfo &entry)
{
    const auto platform = nonEmpty(entry.platform);
    if (!platform)
        return nonEmpty(entry.deviceFamily);
    const QString lower = platform->toLower();
    if (lower == QLatin1String("darwin") || lower == QLatin1String("macos"))
        return QStringLiteral("macOS");
    if (lower == QLatin1String("linux"))
        return QStringLiteral("Linux");
    if (lower == QLatin1String("ios"))
        return QStringLiteral("iOS");
    if (lower == QLatin1String("android"))
        return QStringLiteral("Android");
    if (lower == QLatin1String("win32") || lower == QLatin1String("windows"))
        return QStringLiteral("Windows");
    return *platform;
}

QList<QString> NodeMenuEntryFormatter::versionLabels(const NodeInfo &entry, bool compact)
{
    QList<QString> labels;
    auto add = [&](const std::optional<QString> &value, const char *name) {
        if (const auto v = nonEmpty(value))
            labels << (compact ? *v : QString::fromLatin1(name) + QLatin1Char(' ') + *v);
    };
    add(entry.version, "app");
    add(entry.coreVersion, "core");
    add(entry.uiVersion, "ui");
    return labels;
}

QString NodeMenuEntryFormatter::summaryText(const NodeInfo &entry)
{
    QStringList parts { primaryName(entry), statusWord(entry) };
    if (const auto ip = nonEmpty(entry.remoteIp))
        parts << *ip;
    if (const auto platform = platformText(entry))
        parts << *platform;
    return parts.join(QStringLiteral(" \u00b7 "));
}

} // namespace vantrel
