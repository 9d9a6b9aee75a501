#pragma once
// The gateway's DNS-SD service type and browse domains. The wide-area domain comes from
// VANTREL_WIDE_AREA_DOMAIN, read afresh on every call.

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::VantrelBonjour {

inline const QString gatewayServiceType = QStringLiteral("_vantrel-gw._tcp");
inline const QString gatewayServiceDomain = QStringLiteral("local.");

std::optional<QString> wideAreaGatewayServiceDomain();
// "local." and, when set, the wide-area domain.
QStringList gatewayServiceDomains();
// Trimmed, lower-cased, ending in "."; blank and "local" give "local.".
QString normalizeServiceDomain(const std::optional<QString> &raw);

} // namespace vantrel::VantrelBonjour
