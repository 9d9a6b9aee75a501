#pragma once
// The one record-coding facility. Every protocol record declares its members once, in table
// order, with VANTREL_RECORD; that declaration drives both decoding and encoding:
//
//   struct StateVersion {
//       qint64 presence = 0;
//       qint64 health = 0;
//       VANTREL_RECORD(StateVersion, VANTREL_FIELD("presence", presence), VANTREL_FIELD("health", health))
//   };
//
// The rules: keys matched exactly; a required member must be present and not null (a member
// of type AnyCodable accepts null and holds it); an optional member (std::optional) reads
// null and a missing key as absent, and is left out when written; unknown keys are dropped;
// kinds are strict (no conversion, no defaults); a record without members writes {} and
// reads any value. Enumerations with raw strings are declared with VANTREL_STRING_ENUM.

#include "AnyCodable.h"
#include "Json.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <cmath>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vantrel::protocol {

struct DecodingError
{
    enum class Kind { KeyNotFound, ValueNotFound, TypeMismatch, DataCorrupted };
    Kind kind = Kind::DataCorrupted;
    QString path; // coding path, e.g. "snapshot.presence[0].ts"
    QString message; // what went wrong there

    QString description() const;
};

// ---- member descriptors -------------------------------------------------------------------

template<typename Record, typename Member> struct FieldDescriptor
{
    const char *key;
    Member Record::*member;
};

template<typename Record, typename Member>
constexpr FieldDescriptor<Record, Member> makeField(const char *key, Member Record::*member)
{
    return { key, member };
}

template<typename T>
concept CodableRecord = requires
{
    T::codingFields();
};

// ---- string enumerations ------------------------------------------------------------------

template<typename E> struct StringEnumTraits; // specialised by VANTREL_STRING_ENUM

template<typename E>
concept StringEnum = requires
{
    StringEnumTraits<E>::entries;
};

template<StringEnum E> QString rawValue(E value)
{
    for (const auto &[v, raw] : StringEnumTraits<E>::entries) {
        if (v == value)
            return QString::fromUtf8(raw);
    }
    return {};
}

template<StringEnum E> std::optional<E> enumFromRaw(const QString &raw)
{
    const QByteArray utf8 = raw.toUtf8();
    for (const auto &[v, r] : StringEnumTraits<E>::entries) {
        if (utf8 == r)
            return v;
    }
    return std::nullopt;
}

// ---- codecs per member type -----------------------------------------------------------------

namespace coding {

struct Context
{
    DecodingError *error = nullptr;
    QString path;

    bool fail(DecodingError::Kind kind, const QString &message) const
    {
        if (error) {
            error->kind = kind;
            error->path = path;
            error->message = message;
        }
        return false;
    }
    bool mismatch(const char *expected) const
    {
        return fail(DecodingError::Kind::TypeMismatch, QStringLiteral("expected %1").arg(QString::fromUtf8(expected)));
    }
    // The path is only wanted for an error report: without one, children carry none.
    Context child(const QString &key) const
    {
        if (!error)
            return {};
        return { error, path.isEmpty() ? key : path + QLatin1Char('.') + key };
    }
    Context element(qsizetype index) const
    {
        if (!error)
            return {};
        return { error, path + QStringLiteral("[%1]").arg(index) };
    }
};

template<typename T, typename = void> struct Codec;

template<> struct Codec<QString>
{
    static bool decode(const AnyCodable &in, QString &out, const Context &ctx)
    {
        if (!in.isString())
            return ctx.mismatch("a string");
        out = in.asString();
        return true;
    }
    static AnyCodable encode(const QString &v) { return AnyCodable(v); }
};

template<> struct Codec<bool>
{
    static bool decode(const AnyCodable &in, bool &out, const Context &ctx)
    {
        if (!in.isBool())
            return ctx.mismatch("a boolean");
        out = in.asBool();
        return true;
    }
    static AnyCodable encode(bool v) { return AnyCodable(v); }
};

template<> struct Codec<qint64>
{
    static bool decode(const AnyCodable &in, qint64 &out, const Context &ctx)
    {
        if (in.isInteger()) {
            out = in.asInteger();
            return true;
        }
        // A whole number written with a fraction ("3.0") is accepted for an integer member.
        if (in.isDouble()) {
            const double d = in.asDouble();
            if (std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
                out = qint64(d);
                return true;
            }
        }
        return ctx.mismatch("an integer");
    }
    static AnyCodable encode(qint64 v) { return AnyCodable(v); }
};

template<> struct Codec<double>
{
    static bool decode(const AnyCodable &in, double &out, const Context &ctx)
    {
        if (in.isDouble()) {
            out = in.asDouble();
            return true;
        }
        if (in.isInteger()) {
            out = double(in.asInteger());
            return true;
        }
        return ctx.mismatch("a number");
    }
    static AnyCodable encode(double v) { return AnyCodable(v); }
};

template<> struct Codec<AnyCodable>
{
    static bool decode(const AnyCodable &in, AnyCodable &out, const Context &)
    {
        out = in;
        return true;
    }
    static AnyCodable encode(const AnyCodable &v) { return v; }
};

template<> struct Codec<AnyCodable::Object>
{
    static bool decode(const AnyCodable &in, AnyCodable::Object &out, const Context &ctx)
    {
        if (!in.isObject())
            return ctx.mismatch("an object");
        out = *in.dictionaryValue();
        return true;
    }
    static AnyCodable encode(const AnyCodable::Object &v) { return AnyCodable(v); }
};

template<typename T> struct Codec<QList<T>>
{
    static bool decode(const AnyCodable &in, QList<T> &out, const Context &ctx)
    {
        if (!in.isArray())
            return ctx.mismatch("an array");
        const auto &array = in.asArray();
        out.clear();
        out.reserve(qsizetype(array.size()));
        for (size_t i = 0; i < array.size(); ++i) {
            if (array[i].isNull() && !std::is_same_v<T, AnyCodable>)
                return ctx.element(qsizetype(i))
                    .fail(DecodingError::Kind::ValueNotFound, QStringLiteral("null element"));
            T element {};
            if (!Codec<T>::decode(array[i], element, ctx.element(qsizetype(i))))
                return false;
            out.append(std::move(element));
        }
        return true;
    }
    static AnyCodable encode(const QList<T> &v)
    {
        AnyCodable::Array array;
        array.reserve(size_t(v.size()));
        for (const T &element : v)
            array.push_back(Codec<T>::encode(element));
        return AnyCodable(std::move(array));
    }
};

template<typename T> struct Codec<std::map<QString, T>, std::enable_if_t<!std::is_same_v<T, AnyCodable>>>
{
    static bool decode(const AnyCodable &in, std::map<QString, T> &out, const Context &ctx)
    {
        if (!in.isObject())
            return ctx.mismatch("an object");
        out.clear();
        for (const auto &[key, value] : in.members()) {
            if (value.isNull())
                return ctx.child(key).fail(DecodingError::Kind::ValueNotFound, QStringLiteral("null value"));
            T element {};
            if (!Codec<T>::decode(value, element, ctx.child(key)))
                return false;
            out.emplace(key, std::move(element));
        }
        return true;
    }
    static AnyCodable encode(const std::map<QString, T> &v)
    {
        AnyCodable::Object object;
        for (const auto &[key, value] : v)
            object.emplace(key, Codec<T>::encode(value));
        return AnyCodable(std::move(object));
    }
};

template<StringEnum E> struct Codec<E>
{
    static bool decode(const AnyCodable &in, E &out, const Context &ctx)
    {
        if (!in.isString())
            return ctx.mismatch("a string");
        const auto parsed = enumFromRaw<E>(in.asString());
        if (!parsed)
            return ctx.fail(
                DecodingError::Kind::DataCorrupted, QStringLiteral("unknown value \"%1\"").arg(in.asString()));
        out = *parsed;
        return true;
    }
    static AnyCodable encode(E v) { return AnyCodable(rawValue(v)); }
};

template<typename T> struct IsOptional : std::false_type
{
};
template<typename T> struct IsOptional<std::optional<T>> : std::true_type
{
    using Inner = T;
};

template<CodableRecord R> struct Codec<R>
{
    static bool decode(const AnyCodable &in, R &out, const Context &ctx)
    {
        constexpr auto fields = R::codingFields();
        if constexpr (std::tuple_size_v<std::remove_const_t<decltype(fields)>> == 0) {
            return true; // a record without members reads any value
        } else {
            if (!in.isObject())
                return ctx.mismatch("an object");
            return std::apply([&](const auto &...field) { return (decodeField(in, out, field, ctx) && ...); }, fields);
        }
    }

    static AnyCodable encode(const R &record)
    {
        AnyCodable::Object object;
        std::apply([&](const auto &...field) { (encodeField(object, record, field), ...); }, R::codingFields());
        return AnyCodable(std::move(object));
    }

private:
    // Record keys are ASCII, so the member is looked up by its key as it stands: no string is
    // made for it unless an error report needs the coding path.
    template<typename M>
    static bool decodeField(const AnyCodable &object, R &out, const FieldDescriptor<R, M> &field, const Context &ctx)
    {
        const AnyCodable *value = object.find(QLatin1StringView(field.key));
        const Context child = ctx.child(ctx.error ? QString::fromUtf8(field.key) : QString());
        if constexpr (IsOptional<M>::value) {
            using Inner = typename IsOptional<M>::Inner;
            if (!value || value->isNull()) {
                (out.*field.member).reset();
                return true;
            }
            Inner decoded {};
            if (!Codec<Inner>::decode(*value, decoded, child))
                return false;
            out.*field.member = std::move(decoded);
            return true;
        } else {
            if (!value)
                return child.fail(DecodingError::Kind::KeyNotFound, QStringLiteral("key not found"));
            if (value->isNull() && !std::is_same_v<M, AnyCodable>)
                return child.fail(DecodingError::Kind::ValueNotFound, QStringLiteral("value not found (null)"));
            return Codec<M>::decode(*value, out.*field.member, child);
        }
    }

    template<typename M>
    static void encodeField(AnyCodable::Object &object, const R &record, const FieldDescriptor<R, M> &field)
    {
        const M &value = record.*field.member;
        if constexpr (IsOptional<M>::value) {
            if (value)
                object.insert_or_assign(
                    QString::fromUtf8(field.key), Codec<typename IsOptional<M>::Inner>::encode(*value));
        } else {
            object.insert_or_assign(QString::fromUtf8(field.key), Codec<M>::encode(value));
        }
    }
};

} // namespace coding

// ---- entry points --------------------------------------------------------------------------

template<typename T> std::optional<T> decode(const AnyCodable &value, DecodingError *error = nullptr)
{
    T out {};
    if (!coding::Codec<T>::decode(value, out, coding::Context { error, {} }))
        return std::nullopt;
    return out;
}

template<typename T> std::optional<T> decodeJson(QByteArrayView json, DecodingError *error = nullptr)
{
    JsonError jsonError;
    const auto value = Json::parse(json, &jsonError);
    if (!value) {
        if (error)
            *error = { DecodingError::Kind::DataCorrupted, {},
                QStringLiteral("invalid JSON at offset %1: %2").arg(jsonError.offset).arg(jsonError.message) };
        return std::nullopt;
    }
    return decode<T>(*value, error);
}

template<typename T> AnyCodable encode(const T &value)
{
    return coding::Codec<T>::encode(value);
}

template<typename T> QByteArray encodeJson(const T &value)
{
    // Records hold only JSON kinds unless a caller put a generic value into an AnyCodable
    // member that JSON cannot hold; that yields an empty result.
    return Json::serialize(encode(value)).value_or(QByteArray());
}

} // namespace vantrel::protocol

// Declares the coding fields of a record, in table order, plus fromJson/toJson members.
#define VANTREL_FIELD(key, member) ::vantrel::protocol::makeField(key, &Self::member)
#define VANTREL_RECORD(Type, ...)                                                                                      \
    using Self = Type;                                                                                                 \
    static constexpr auto codingFields()                                                                               \
    {                                                                                                                  \
        return std::make_tuple(__VA_ARGS__);                                                                           \
    }                                                                                                                  \
    static std::optional<Type> fromJson(                                                                               \
        const ::vantrel::protocol::AnyCodable &value, ::vantrel::protocol::DecodingError *error = nullptr)             \
    {                                                                                                                  \
        return ::vantrel::protocol::decode<Type>(value, error);                                                        \
    }                                                                                                                  \
    ::vantrel::protocol::AnyCodable toJson() const                                                                     \
    {                                                                                                                  \
        return ::vantrel::protocol::encode(*this);                                                                     \
    }
// A record without members.
#define VANTREL_EMPTY_RECORD(Type)                                                                                     \
    using Self = Type;                                                                                                 \
    static constexpr auto codingFields()                                                                               \
    {                                                                                                                  \
        return std::tuple<>();                                                                                         \
    }                                                                                                                  \
    static std::optional<Type> fromJson(                                                                               \
        const ::vantrel::protocol::AnyCodable &value, ::vantrel::protocol::DecodingError *error = nullptr)             \
    {                                                                                                                  \
        return ::vantrel::protocol::decode<Type>(value, error);                                                        \
    }                                                                                                                  \
    ::vantrel::protocol::AnyCodable toJson() const                                                                     \
    {                                                                                                                  \
        return ::vantrel::protocol::encode(*this);                                                                     \
    }

// Declares the raw strings of an enumeration: VANTREL_STRING_ENUM(ErrorCode, {ErrorCode::notLinked, "NOT_LINKED"}, ...)
#define VANTREL_STRING_ENUM(Enum, ...)                                                                                 \
    template<> struct vantrel::protocol::StringEnumTraits<Enum>                                                        \
    {                                                                                                                  \
        static constexpr std::pair<Enum, const char *> entries[] = { __VA_ARGS__ };                                    \
    };
