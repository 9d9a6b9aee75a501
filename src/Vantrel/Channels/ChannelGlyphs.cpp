#include "Vantrel/Channels/ChannelGlyphs.h"

namespace vantrel {

const QStringList &channelGlyphNames()
{
    static const QStringList names {
        QStringLiteral("message"),
        QStringLiteral("message.fill"),
        QStringLiteral("bubble.left"),
        QStringLiteral("bubble.left.fill"),
        QStringLiteral("bubble.left.and.bubble.right"),
        QStringLiteral("bubble.left.and.bubble.right.fill"),
        QStringLiteral("ellipsis.bubble"),
        QStringLiteral("paperplane"),
        QStringLiteral("paperplane.fill"),
        QStringLiteral("antenna.radiowaves.left.and.right"),
        QStringLiteral("phone"),
        QStringLiteral("phone.fill"),
        QStringLiteral("envelope"),
        QStringLiteral("globe"),
        QStringLiteral("number"),
        QStringLiteral("person.2"),
        QStringLiteral("lock.shield"),
    };
    return names;
}

QString channelGlyphName(const QString &name)
{
    return channelGlyphNames().contains(name) ? name : QStringLiteral("message");
}

} // namespace vantrel
