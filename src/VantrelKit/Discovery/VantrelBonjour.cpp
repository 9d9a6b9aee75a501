#include "VantrelBonjour.h"

namespace vantrel::VantrelBonjour {

QString normalizeServiceDomain(const std::optional<QString> &raw)
{
    const QString trimmed = raw.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("local.");
    const QString lower = trimmed.toLower();
    if (lower == QLatin1String("local") || lower == QLatin1String("local."))
        return QStringLiteral("local.");
    return lower.endsWith(QLatin1Char('.')) ? lower : lower + QLatin1Char('.');
}

std::optional<QString> wideAreaGatewayServiceDomain()
{
    const QString raw = qEnvironmentVariable("VANTREL_WIDE_AREA_DOMAIN");
    if (raw.trimmed().isEmpty())
        return std::nullopt;
    const QString normalized = normalizeServiceDomain(raw);
    if (normalized == QLatin1String("local."))
        return std::nullopt;
    return normalized;
}

QStringList gatewayServiceDomains()
{
    QStringList domains { gatewayServiceDomain };
    if (const auto wide = wideAreaGatewayServiceDomain())
        domains << *wide;
    return domains;
}

} // namespace vantrel::VantrelBonjour
