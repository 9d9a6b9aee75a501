#include "Vantrel/Pairing/NodeInfo.h"

#include "Vantrel/Support/PlatformLabelFormatter.h"
#include "VantrelKit/Text/NonEmptyText.h"

#include <QRegularExpression>

namespace vantrel {

namespace {

const QString separator = QStringLiteral(" \u00b7 ");

} // namespace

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
    if (const auto platform = nonEmpty(entry.platform)) {
        if (auto label = PlatformLabelFormatter::pretty(*platform))
            return label;
        return platform;
    }
    if (!entry.deviceFamily)
        return std::nullopt;
    const QString family = entry.deviceFamily->toLower();
    if (family.contains(QLatin1String("mac")))
        return QStringLiteral("macOS");
    if (family.contains(QLatin1String("iphone")))
        return QStringLiteral("iOS");
    if (family.contains(QLatin1String("ipad")))
        return QStringLiteral("iPadOS");
    if (family.contains(QLatin1String("android")))
        return QStringLiteral("Android");
    return std::nullopt;
}

bool NodeMenuEntryFormatter::isHeadlessPlatform(const NodeInfo &entry)
{
    if (!entry.platform)
        return false;
    const QString platform = entry.platform->trimmed().toLower();
    return platform == QLatin1String("darwin") || platform == QLatin1String("linux")
        || platform == QLatin1String("win32") || platform == QLatin1String("windows");
}

QString NodeMenuEntryFormatter::compactVersion(const QString &raw)
{
    static const QRegularExpression buildNote(
        QStringLiteral("\\s*\\([^)]*\\d[^)]*\\)$"), QRegularExpression::UseUnicodePropertiesOption);
    const QString trimmed = raw.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    const QRegularExpressionMatch match = buildNote.match(trimmed);
    if (!match.hasMatch())
        return trimmed;
    return trimmed.left(match.capturedStart());
}

QString NodeMenuEntryFormatter::shortVersionLabel(const QString &raw)
{
    const QString v = compactVersion(raw);
    if (v.isEmpty() || v.toLower().startsWith(QLatin1Char('v')))
        return v;
    if (v.at(0).isDigit())
        return QStringLiteral("v") + v;
    return v;
}

QList<QString> NodeMenuEntryFormatter::versionLabels(const NodeInfo &entry, bool compact)
{
    auto form = [compact](const QString &text) { return compact ? compactVersion(text) : shortVersionLabel(text); };
    const auto core = nonEmpty(entry.coreVersion);
    const auto ui = nonEmpty(entry.uiVersion);
    QList<QString> labels;
    if (core || ui) {
        if (core)
            labels << QStringLiteral("core ") + form(*core);
        if (ui)
            labels << QStringLiteral("ui ") + form(*ui);
        return labels;
    }
    if (const auto version = nonEmpty(entry.version))
        labels << (isHeadlessPlatform(entry) ? QStringLiteral("core ") : QStringLiteral("ui ")) + form(*version);
    return labels;
}

QString NodeMenuEntryFormatter::summaryText(const NodeInfo &entry)
{
    const auto ip = nonEmpty(entry.remoteIp);
    const auto platform = platformText(entry);
    QStringList parts;
    if (isGateway(entry)) {
        parts << primaryName(entry) << statusWord(entry);
        if (ip)
            parts << QStringLiteral("host ") + *ip;
        if (platform)
            parts << *platform;
        return parts.join(separator);
    }
    QString name = QStringLiteral("Node: ") + primaryName(entry);
    if (ip)
        name += QStringLiteral(" (") + *ip + QLatin1Char(')');
    parts << name;
    if (platform)
        parts << QStringLiteral("platform ") + *platform;
    if (const auto versions = versionLabels(entry, true); !versions.isEmpty())
        parts << QStringList(versions).join(separator);
    parts << QStringLiteral("status ") + statusWord(entry);
    return parts.join(separator);
}

QString NodeMenuEntryFormatter::detailLeft(const NodeInfo &entry)
{
    if (const auto ip = nonEmpty(entry.remoteIp))
        return *ip + separator + statusWord(entry);
    return statusWord(entry);
}

QString NodeMenuEntryFormatter::leadingSymbol(
    const NodeInfo &entry, const std::function<bool(const QString &)> &glyphExists)
{
    auto pick = [&glyphExists](const QString &candidate, const QString &fallback) {
        return !glyphExists || glyphExists(candidate) ? candidate : fallback;
    };
    auto same = [&pick](const QString &name) { return pick(name, name); };
    if (isGateway(entry)) {
        return pick(
            QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("dot.radiowaves.left.and.right"));
    }
    if (entry.deviceFamily) {
        const QString family = entry.deviceFamily->toLower();
        if (family.contains(QLatin1String("mac")))
            return same(QStringLiteral("laptopcomputer"));
        if (family.contains(QLatin1String("iphone")))
            return same(QStringLiteral("iphone"));
        if (family.contains(QLatin1String("ipad")))
            return same(QStringLiteral("ipad"));
    }
    if (!entry.platform)
        return QStringLiteral("cpu");
    const QString platform = entry.platform->toLower();
    if (platform.contains(QLatin1String("mac")))
        return same(QStringLiteral("laptopcomputer"));
    if (platform.contains(QLatin1String("ios")))
        return same(QStringLiteral("iphone"));
    return QStringLiteral("cpu");
}

bool NodeMenuEntryFormatter::isAndroid(const NodeInfo &entry)
{
    if (entry.deviceFamily && entry.deviceFamily->trimmed().toLower() == QLatin1String("android"))
        return true;
    return entry.platform && entry.platform->trimmed().toLower().contains(QLatin1String("android"));
}

} // namespace vantrel
