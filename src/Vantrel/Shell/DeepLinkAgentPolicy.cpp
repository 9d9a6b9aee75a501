#include "DeepLinkAgentPolicy.h"

#include "VantrelKit/Text/GraphemeText.h"

namespace vantrel::DeepLinkAgentPolicy {

QString ValidationError::message() const
{
    return QStringLiteral("Message is too long to confirm safely (%1 chars; max %2 without key).").arg(actual).arg(max);
}

QString normalizedChannel(const std::optional<QString> &raw)
{
    static const QStringList known = {
        QStringLiteral("last"),
        QStringLiteral("whatsapp"),
        QStringLiteral("telegram"),
        QStringLiteral("discord"),
        QStringLiteral("googlechat"),
        QStringLiteral("slack"),
        QStringLiteral("signal"),
        QStringLiteral("imessage"),
        QStringLiteral("msteams"),
        QStringLiteral("bluebubbles"),
        QStringLiteral("webchat"),
    };
    if (!raw)
        return QStringLiteral("last");
    const QString value = raw->trimmed().toLower();
    return known.contains(value) ? value : QStringLiteral("last");
}

Delivery effectiveDelivery(const AgentDeepLink &link, bool allowUnattended)
{
    if (!allowUnattended)
        return { false, std::nullopt, QStringLiteral("last") };
    Delivery delivery;
    delivery.channel = normalizedChannel(link.channel);
    delivery.deliver = link.deliver && delivery.channel != QLatin1String("webchat");
    if (link.to) {
        const QString to = link.to->trimmed();
        if (!to.isEmpty())
            delivery.to = to;
    }
    return delivery;
}

int characterCount(const QString &text)
{
    return int(GraphemeText::count(text));
}

} // namespace vantrel::DeepLinkAgentPolicy
