#pragma once
// The little of a "health" answer the local gateway manager reads: which channels are
// linked and how old their auth is. Decoding never throws; an unusable payload is absent.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

struct HealthSnapshot
{
    struct ChannelSummary
    {
        std::optional<bool> linked;
        std::optional<double> authAgeMs;
    };
    // In the payload's own order of keys.
    QList<QPair<QString, ChannelSummary>> channels;
    std::optional<QStringList> channelOrder;
    std::optional<QMap<QString, QString>> channelLabels;

    const ChannelSummary *channel(const QString &id) const;
};

// The payload as JSON; else the text from its first "{" to its last "}" once more.
std::optional<HealthSnapshot> decodeHealthSnapshot(const QByteArray &payload);

// "just now", "5m", "3h", "2d".
QString msToAge(double milliseconds);

} // namespace vantrel
