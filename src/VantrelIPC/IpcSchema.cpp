#include "IpcSchema.h"

#include <QDir>

namespace vantrel {

namespace {

using protocol::AnyCodable;
using protocol::DecodingError;

bool fail(DecodingError *error, DecodingError::Kind kind, const QString &path, const QString &message)
{
    if (error)
        *error = { kind, path, message };
    return false;
}

// The one lenient read of the schema: anything but a boolean reads as true.
bool lenientIncludeAudio(const AnyCodable::Object &object)
{
    const auto it = object.find(QStringLiteral("includeAudio"));
    return it != object.end() && it->second.isBool() ? it->second.asBool() : true;
}

template<typename T> void readLenient(const AnyCodable::Object &object, T &value)
{
    if constexpr (std::is_same_v<T, Request::CameraClip> || std::is_same_v<T, Request::ScreenRecord>)
        value.includeAudio = lenientIncludeAudio(object);
}

template<size_t I> bool decodeAlternative(size_t index, const AnyCodable &json, Request &out, DecodingError *error)
{
    if constexpr (I < std::variant_size_v<Request::Value>) {
        if (index != I)
            return decodeAlternative<I + 1>(index, json, out, error);
        using T = std::variant_alternative_t<I, Request::Value>;
        auto decoded = protocol::decode<T>(json, error);
        if (!decoded)
            return false;
        readLenient(json.asObject(), *decoded);
        out.value.template emplace<I>(std::move(*decoded));
        return true;
    } else {
        return false;
    }
}

} // namespace

std::optional<Request> Request::fromJson(const AnyCodable &json, DecodingError *error)
{
    if (!json.isObject()) {
        fail(error, DecodingError::Kind::TypeMismatch, {}, QStringLiteral("expected an object"));
        return std::nullopt;
    }
    const auto &object = json.asObject();
    const QString typeKey = QStringLiteral("type");
    const auto it = object.find(typeKey);
    if (it == object.end()) {
        fail(error, DecodingError::Kind::KeyNotFound, typeKey, QStringLiteral("key not found"));
        return std::nullopt;
    }
    if (!it->second.isString()) {
        fail(error, DecodingError::Kind::TypeMismatch, typeKey, QStringLiteral("expected a string"));
        return std::nullopt;
    }
    const auto kind = protocol::enumFromRaw<Kind>(it->second.asString());
    if (!kind) {
        fail(error, DecodingError::Kind::DataCorrupted, typeKey,
            QStringLiteral("unknown request type \"%1\"").arg(it->second.asString()));
        return std::nullopt;
    }
    Request out;
    if (!decodeAlternative<0>(size_t(*kind), json, out, error))
        return std::nullopt;
    return out;
}

std::optional<Request> Request::fromJsonBytes(QByteArrayView json, DecodingError *error)
{
    protocol::JsonError jsonError;
    const auto parsed = protocol::Json::parse(json, &jsonError);
    if (!parsed) {
        fail(error, DecodingError::Kind::DataCorrupted, {},
            QStringLiteral("invalid JSON at offset %1: %2").arg(jsonError.offset).arg(jsonError.message));
        return std::nullopt;
    }
    return fromJson(*parsed, error);
}

AnyCodable Request::toJson() const
{
    AnyCodable encoded = std::visit([](const auto &v) { return protocol::encode(v); }, value);
    AnyCodable::Object object = encoded.isObject() ? encoded.asObject() : AnyCodable::Object {};
    object.insert_or_assign(QStringLiteral("type"), AnyCodable(protocol::rawValue(kind())));
    if (const auto *clip = std::get_if<CameraClip>(&value))
        object.insert_or_assign(QStringLiteral("includeAudio"), AnyCodable(clip->includeAudio));
    if (const auto *record = std::get_if<ScreenRecord>(&value))
        object.insert_or_assign(QStringLiteral("includeAudio"), AnyCodable(record->includeAudio));
    return AnyCodable(std::move(object));
}

QString controlSocketPath(const QString &home)
{
    return QDir(home).filePath(QStringLiteral("Library/Application Support/Vantrel/control.sock"));
}

const QString &controlSocketPath()
{
    // A function-local static: computed once, safely when several threads ask first.
    static const QString path = controlSocketPath(QDir::homePath());
    return path;
}

} // namespace vantrel
