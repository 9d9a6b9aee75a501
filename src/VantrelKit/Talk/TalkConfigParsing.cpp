#include "TalkConfigParsing.h"

#include <cmath>

namespace vantrel::TalkConfigParsing {

using protocol::AnyCodable;

std::optional<TalkProviderConfigSelection> selectProviderConfig(
    const std::optional<TalkMap> &talk, const QString &defaultProvider, bool allowLegacyFallback)
{
    if (!talk)
        return std::nullopt;
    if (const auto resolved = talk->find(QStringLiteral("resolved")); resolved != talk->end()) {
        if (const auto section = resolved->second.dictionaryValue()) {
            std::optional<QString> provider;
            if (const auto p = section->find(QStringLiteral("provider")); p != section->end()) {
                if (const auto text = p->second.stringValue()) {
                    const QString normalized = text->trimmed().toLower();
                    if (!normalized.isEmpty())
                        provider = normalized;
                }
            }
            if (provider) {
                TalkMap config;
                if (const auto c = section->find(QStringLiteral("config")); c != section->end())
                    config = c->second.dictionaryValue().value_or(TalkMap {});
                return TalkProviderConfigSelection { *provider, std::move(config), true };
            }
        }
    }
    // A map that names providers is the new layout even when it has no usable selection.
    if (talk->count(QStringLiteral("provider")) || talk->count(QStringLiteral("providers")))
        return std::nullopt;
    if (!allowLegacyFallback)
        return std::nullopt;
    return TalkProviderConfigSelection { defaultProvider, *talk, false };
}

qint64 resolvedSilenceTimeoutMs(const std::optional<TalkMap> &talk, qint64 fallback)
{
    if (!talk)
        return fallback;
    const auto entry = talk->find(QStringLiteral("silenceTimeoutMs"));
    if (entry == talk->end())
        return fallback;
    return resolvedPositiveInt(entry->second, fallback);
}

qint64 resolvedPositiveInt(const std::optional<AnyCodable> &value, qint64 fallback)
{
    if (!value)
        return fallback;
    if (const auto integer = value->intValue(); integer && *integer > 0)
        return *integer;
    if (const auto d = value->doubleValue(); d && *d > 0 && std::floor(*d) == *d && *d < 9223372036854775808.0)
        return qint64(*d);
    return fallback;
}

std::optional<TalkMap> bridgeFoundationDictionary(const std::optional<QVariantMap> &map)
{
    if (!map)
        return std::nullopt;
    TalkMap out;
    for (auto it = map->cbegin(); it != map->cend(); ++it)
        out.emplace(it.key(), AnyCodable::fromVariant(it.value()));
    return out;
}

} // namespace vantrel::TalkConfigParsing
