#include "Vantrel/Gateway/GatewayProcessStatus.h"

namespace vantrel {

QString GatewayProcessStatus::label() const
{
    const bool hasDetails = details && !details->isEmpty();
    switch (kind) {
    case Case::stopped:
        return QStringLiteral("Stopped");
    case Case::starting:
        return QStringLiteral("Starting") + QChar(0x2026);
    case Case::running:
        return hasDetails ? QStringLiteral("Running (") + *details + QLatin1Char(')') : QStringLiteral("Running");
    case Case::attachedExisting:
        return hasDetails ? QStringLiteral("Using existing gateway (") + *details + QLatin1Char(')')
                          : QStringLiteral("Using existing gateway");
    case Case::failed:
        return QStringLiteral("Failed: ") + details.value_or(QString());
    }
    return {};
}

} // namespace vantrel
