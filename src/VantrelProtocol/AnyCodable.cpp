#include "AnyCodable.h"

#include <QHashFunctions>
#include <QMetaType>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>

namespace vantrel::protocol {

namespace {

constexpr double twoTo63 = 9223372036854775808.0;

bool isBoolVariant(const QVariant &v)
{
    return v.metaType().id() == QMetaType::Bool;
}

bool isNullVariant(const QVariant &v)
{
    return !v.isValid() || v.metaType().id() == QMetaType::Nullptr;
}

bool isIntegerVariant(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatVariant(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

bool isNumberVariant(const QVariant &v)
{
    return isIntegerVariant(v) || isFloatVariant(v);
}

// A number object as the JSON number it stands for: an integer when whole and within the
// signed 64-bit range, else floating-point.
AnyCodable numberFromVariant(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::ULongLong || v.metaType().id() == QMetaType::ULong) {
        const qulonglong u = v.toULongLong();
        if (u <= qulonglong(std::numeric_limits<qint64>::max()))
            return AnyCodable(qint64(u));
        return AnyCodable(double(u));
    }
    if (isIntegerVariant(v))
        return AnyCodable(v.toLongLong());
    const double d = v.toDouble();
    if (std::isfinite(d) && std::floor(d) == d && d >= -twoTo63 && d < twoTo63)
        return AnyCodable(qint64(d));
    return AnyCodable(d);
}

// For equality, number and string objects compare as the JSON scalar they convert to.
// Number objects compare by their stored kind, so a generic 1 equals the integer 1.
std::optional<AnyCodable> comparableScalar(const AnyCodable &value)
{
    if (!value.isGeneric())
        return value;
    const QVariant &v = value.asGeneric();
    if (isIntegerVariant(v))
        return numberFromVariant(v);
    if (isFloatVariant(v))
        return AnyCodable(v.toDouble());
    if (v.metaType().id() == QMetaType::QString)
        return AnyCodable(v.toString());
    return std::nullopt;
}

} // namespace

AnyCodable::AnyCodable(Array value)
    : m_value(std::make_shared<const Array>(std::move(value)))
{
}

AnyCodable::AnyCodable(Object value)
    : m_value(std::make_shared<const Object>(std::move(value)))
{
}

AnyCodable AnyCodable::fromVariant(const QVariant &value)
{
    if (isNullVariant(value))
        return AnyCodable();
    if (isBoolVariant(value))
        return AnyCodable(value.toBool());
    AnyCodable result;
    result.m_value = value;
    return result;
}

const AnyCodable *AnyCodable::find(const QString &key) const
{
    if (!isObject())
        return nullptr;
    const Object &object = asObject();
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &it->second;
}

std::optional<QString> AnyCodable::stringValue() const
{
    if (isString())
        return asString();
    return std::nullopt;
}

std::optional<bool> AnyCodable::boolValue() const
{
    if (isBool())
        return asBool();
    return std::nullopt;
}

std::optional<qint64> AnyCodable::intValue() const
{
    if (isInteger())
        return asInteger();
    double d = 0;
    if (isDouble())
        d = asDouble();
    else if (isGeneric() && isNumberVariant(asGeneric()))
        d = asGeneric().toDouble();
    else
        return std::nullopt;
    // Only positive whole numbers below 2^63 convert; zero and negatives give absent.
    if (std::isfinite(d) && d > 0 && d < twoTo63 && std::floor(d) == d)
        return qint64(d);
    return std::nullopt;
}

std::optional<double> AnyCodable::doubleValue() const
{
    if (isDouble())
        return asDouble();
    if (isInteger())
        return double(asInteger());
    if (isGeneric() && isNumberVariant(asGeneric()))
        return asGeneric().toDouble();
    return std::nullopt;
}

std::optional<AnyCodable::Object> AnyCodable::dictionaryValue() const
{
    if (isObject())
        return asObject();
    if (isGeneric()) {
        const QVariant &v = asGeneric();
        // QVariantMap and QVariantHash have string keys only; other maps are not generic maps.
        if (v.metaType().id() == QMetaType::QVariantMap) {
            Object out;
            const QVariantMap map = v.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                out.emplace(it.key(), fromVariant(it.value()));
            return out;
        }
        if (v.metaType().id() == QMetaType::QVariantHash) {
            Object out;
            const QVariantHash hash = v.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                out.emplace(it.key(), fromVariant(it.value()));
            return out;
        }
    }
    return std::nullopt;
}

std::optional<AnyCodable::Array> AnyCodable::arrayValue() const
{
    if (isArray())
        return asArray();
    if (isGeneric()) {
        const QVariant &v = asGeneric();
        if (v.metaType().id() == QMetaType::QVariantList || v.metaType().id() == QMetaType::QStringList) {
            Array out;
            const QVariantList list = v.toList();
            out.reserve(list.size());
            for (const QVariant &element : list)
                out.push_back(fromVariant(element));
            return out;
        }
    }
    return std::nullopt;
}

QVariant AnyCodable::foundationValue() const
{
    switch (kind()) {
    case Kind::Null:
        return QVariant::fromValue(nullptr);
    case Kind::Bool:
        return asBool();
    case Kind::Integer:
        return asInteger();
    case Kind::Double:
        return asDouble();
    case Kind::String:
        return asString();
    case Kind::Array: {
        QVariantList list;
        list.reserve(qsizetype(asArray().size()));
        for (const AnyCodable &element : asArray())
            list.append(element.foundationValue());
        return list;
    }
    case Kind::Object: {
        QVariantMap map;
        for (const auto &[key, member] : asObject())
            map.insert(key, member.foundationValue());
        return map;
    }
    case Kind::Generic:
        if (auto object = dictionaryValue())
            return AnyCodable(std::move(*object)).foundationValue();
        if (auto array = arrayValue())
            return AnyCodable(std::move(*array)).foundationValue();
        return asGeneric();
    }
    return {};
}

std::optional<AnyCodable> AnyCodable::jsonKindValue() const
{
    if (!isGeneric())
        return *this;
    const QVariant &v = asGeneric();
    if (isNumberVariant(v))
        return numberFromVariant(v);
    if (v.metaType().id() == QMetaType::QString)
        return AnyCodable(v.toString());
    if (auto object = dictionaryValue())
        return AnyCodable(std::move(*object));
    if (auto array = arrayValue())
        return AnyCodable(std::move(*array));
    return std::nullopt;
}

bool operator==(const AnyCodable &a, const AnyCodable &b)
{
    const auto left = comparableScalar(a);
    const auto right = comparableScalar(b);
    if (!left || !right || left->kind() != right->kind())
        return false;
    switch (left->kind()) {
    case AnyCodable::Kind::Null:
        return true;
    case AnyCodable::Kind::Bool:
        return left->asBool() == right->asBool();
    case AnyCodable::Kind::Integer:
        return left->asInteger() == right->asInteger();
    case AnyCodable::Kind::Double:
        return left->asDouble() == right->asDouble();
    case AnyCodable::Kind::String:
        return left->asString() == right->asString();
    case AnyCodable::Kind::Array:
        return left->asArray() == right->asArray();
    case AnyCodable::Kind::Object:
        return left->asObject() == right->asObject();
    case AnyCodable::Kind::Generic:
        return false;
    }
    return false;
}

size_t AnyCodable::hashValue() const
{
    // Kind tag first, then the content, consistent with equality.
    const auto scalar = comparableScalar(*this);
    if (!scalar)
        return qHash(999);
    switch (scalar->kind()) {
    case Kind::Integer:
        return qHashMulti(0, 0, scalar->asInteger());
    case Kind::Double: {
        const double d = scalar->asDouble();
        return qHashMulti(0, 1, d == 0.0 ? 0.0 : d);
    }
    case Kind::Bool:
        return qHashMulti(0, 2, scalar->asBool());
    case Kind::String:
        return qHashMulti(0, 3, scalar->asString());
    case Kind::Null:
        return qHash(4);
    case Kind::Object: {
        size_t seed = qHash(5);
        for (const auto &[key, member] : scalar->asObject())
            seed = qHashMulti(seed, key, member.hashValue());
        return seed;
    }
    case Kind::Array: {
        size_t seed = qHash(6);
        for (const AnyCodable &element : scalar->asArray())
            seed = qHashMulti(seed, element.hashValue());
        return seed;
    }
    case Kind::Generic:
        break;
    }
    return qHash(999);
}

} // namespace vantrel::protocol
