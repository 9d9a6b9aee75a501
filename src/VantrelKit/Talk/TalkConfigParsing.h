#pragma once
// Reads the "talk" section of the gateway configuration. Wrongly typed entries count as
// missing; nothing here fails.

#include "VantrelProtocol/AnyCodable.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace vantrel {

struct TalkProviderConfigSelection
{
    QString provider;
    protocol::AnyCodable::Object config;
    bool normalizedPayload = false; // true when taken from the gateway's "resolved" section

    friend bool operator==(const TalkProviderConfigSelection &, const TalkProviderConfigSelection &) = default;
};

namespace TalkConfigParsing {

using TalkMap = protocol::AnyCodable::Object;

std::optional<TalkProviderConfigSelection> selectProviderConfig(
    const std::optional<TalkMap> &talk, const QString &defaultProvider, bool allowLegacyFallback);
qint64 resolvedSilenceTimeoutMs(const std::optional<TalkMap> &talk, qint64 fallback);
// A positive whole number, else the fallback (texts, booleans and fractions included).
qint64 resolvedPositiveInt(const std::optional<protocol::AnyCodable> &value, qint64 fallback);
std::optional<TalkMap> bridgeFoundationDictionary(const std::optional<QVariantMap> &map);

} // namespace TalkConfigParsing
} // namespace vantrel
