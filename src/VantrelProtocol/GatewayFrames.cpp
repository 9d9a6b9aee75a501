#include "GatewayFrames.h"

namespace vantrel::protocol {

std::optional<GatewayFrame> GatewayFrame::fromJson(const AnyCodable &value, DecodingError *error)
{
    const coding::Context ctx { error, {} };
    if (!value.isObject()) {
        ctx.mismatch("an object");
        return std::nullopt;
    }
    const AnyCodable *type = value.find(QStringLiteral("type"));
    if (!type) {
        ctx.child(QStringLiteral("type")).fail(DecodingError::Kind::KeyNotFound, QStringLiteral("key not found"));
        return std::nullopt;
    }
    if (!type->isString()) {
        ctx.child(QStringLiteral("type")).mismatch("a string");
        return std::nullopt;
    }
    const QString &kind = type->asString();
    // A failure inside a known kind fails the frame; it never falls back to unknown.
    if (kind == QLatin1String("req")) {
        if (auto frame = decode<RequestFrame>(value, error))
            return GatewayFrame(std::move(*frame));
        return std::nullopt;
    }
    if (kind == QLatin1String("res")) {
        if (auto frame = decode<ResponseFrame>(value, error))
            return GatewayFrame(std::move(*frame));
        return std::nullopt;
    }
    if (kind == QLatin1String("event")) {
        if (auto frame = decode<EventFrame>(value, error))
            return GatewayFrame(std::move(*frame));
        return std::nullopt;
    }
    return GatewayFrame(UnknownFrame { kind, value.asObject() });
}

std::optional<GatewayFrame> GatewayFrame::fromJsonText(QByteArrayView text, DecodingError *error)
{
    JsonError jsonError;
    const auto value = Json::parse(text, &jsonError);
    if (!value) {
        if (error)
            *error = { DecodingError::Kind::DataCorrupted, {},
                QStringLiteral("invalid JSON at offset %1: %2").arg(jsonError.offset).arg(jsonError.message) };
        return std::nullopt;
    }
    return fromJson(*value, error);
}

AnyCodable GatewayFrame::toJson() const
{
    return std::visit(
        [](const auto &frame) -> AnyCodable {
            using T = std::decay_t<decltype(frame)>;
            if constexpr (std::is_same_v<T, UnknownFrame>)
                return AnyCodable(frame.raw);
            else
                return encode(frame);
        },
        m_value);
}

} // namespace vantrel::protocol
