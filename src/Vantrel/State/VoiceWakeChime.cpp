#include "VoiceWakeChime.h"

namespace vantrel {

using protocol::AnyCodable;

AnyCodable VoiceWakeChime::toJson() const
{
    switch (kind) {
    case Kind::none:
        return AnyCodable(AnyCodable::Object { { QStringLiteral("none"), AnyCodable(AnyCodable::Object {}) } });
    case Kind::system:
        return AnyCodable(AnyCodable::Object { { QStringLiteral("system"),
            AnyCodable(AnyCodable::Object { { QStringLiteral("name"), AnyCodable(name) } }) } });
    case Kind::custom:
        return AnyCodable(AnyCodable::Object { { QStringLiteral("custom"),
            AnyCodable(AnyCodable::Object { { QStringLiteral("displayName"), AnyCodable(displayName) },
                { QStringLiteral("bookmark"), AnyCodable(QString::fromLatin1(bookmark.toBase64())) } }) } });
    }
    return {};
}

std::optional<VoiceWakeChime> VoiceWakeChime::fromJson(const AnyCodable &json)
{
    if (!json.isObject() || json.asObject().size() != 1)
        return std::nullopt;
    const auto &[key, body] = *json.asObject().begin();
    if (!body.isObject())
        return std::nullopt;
    if (key == QLatin1String("none"))
        return none();
    if (key == QLatin1String("system")) {
        const auto *n = body.find(QStringLiteral("name"));
        if (!n || !n->isString())
            return std::nullopt;
        return system(n->asString());
    }
    if (key == QLatin1String("custom")) {
        const auto *d = body.find(QStringLiteral("displayName"));
        const auto *b = body.find(QStringLiteral("bookmark"));
        if (!d || !d->isString() || !b || !b->isString())
            return std::nullopt;
        const auto decoded
            = QByteArray::fromBase64Encoding(b->asString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return custom(d->asString(), *decoded);
    }
    return std::nullopt;
}

} // namespace vantrel
