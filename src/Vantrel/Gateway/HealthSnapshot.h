#pragma once
// The gateway's "health" answer: its overall flag, every messaging channel it knows (configured,
// linked, the age of the channel's login, the last probe), its heartbeat interval and a summary
// of its session store. One tolerant decoder for the whole app: other text around the JSON
// object is cut away once; a missing required member or a member of the wrong type makes the
// whole answer unusable. Decoding never throws.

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
        struct Probe
        {
            struct Bot
            {
                std::optional<QString> username;
            };
            struct Webhook
            {
                std::optional<QString> url;
            };
            std::optional<bool> ok;
            std::optional<qint64> status;
            std::optional<QString> error;
            std::optional<double> elapsedMs;
            std::optional<Bot> bot;
            std::optional<Webhook> webhook;
        };
        std::optional<bool> configured;
        std::optional<bool> linked;
        std::optional<double> authAgeMs;
        std::optional<Probe> probe;
        std::optional<double> lastProbeAt;
    };
    struct SessionInfo
    {
        QString key;
        std::optional<double> updatedAt;
        std::optional<double> age;
    };
    struct Sessions
    {
        QString path;
        qint64 count = 0;
        QList<SessionInfo> recent;
    };

    std::optional<bool> ok;
    double ts = 0;
    double durationMs = 0;
    // In the payload's own order of keys.
    QList<QPair<QString, ChannelSummary>> channels;
    std::optional<QStringList> channelOrder;
    std::optional<QMap<QString, QString>> channelLabels;
    std::optional<qint64> heartbeatSeconds;
    Sessions sessions;

    const ChannelSummary *channel(const QString &id) const;
    // channelOrder when present, else the ids of `channels` in their order.
    QStringList order() const;
};

// The payload as JSON; else the text from its first "{" to its last "}" once more.
std::optional<HealthSnapshot> decodeHealthSnapshot(const QByteArray &payload);

// "just now", "5m", "3h", "2d"; "unknown" for a value that is not a finite number.
QString msToAge(double milliseconds);

} // namespace vantrel
