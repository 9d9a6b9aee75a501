#pragma once
// The one dynamic JSON value of the protocol.
//
// Values decoded from JSON text are always one of the seven JSON kinds. A value made from a
// caller's QVariant (what Qt's own JSON conversion and settings yield) is kept as it is, in
// the generic slot, and converted only when it is written or read through an accessor.
// Null is a value of its own; "absent" is std::optional<AnyCodable> without a value.
//
// Errors in this module are values: parsers return std::optional and fill an error record.

#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vantrel::protocol {

class AnyCodable
{
public:
    using Object = std::map<QString, AnyCodable>;
    using Array = std::vector<AnyCodable>;

    enum class Kind { Null, Bool, Integer, Double, String, Array, Object, Generic };

    AnyCodable() = default; // null
    AnyCodable(std::nullptr_t) { }
    AnyCodable(bool value)
        : m_value(value)
    {
    }
    AnyCodable(int value)
        : m_value(qint64(value))
    {
    }
    AnyCodable(qint64 value)
        : m_value(value)
    {
    }
    AnyCodable(double value)
        : m_value(value)
    {
    }
    AnyCodable(const QString &value)
        : m_value(value)
    {
    }
    AnyCodable(const char *utf8)
        : m_value(QString::fromUtf8(utf8))
    {
    }
    AnyCodable(Array value);
    AnyCodable(Object value);
    // Construction from a generic value: a boolean QVariant becomes a boolean, an invalid or
    // null-pointer QVariant the null value; everything else is held unchanged.
    static AnyCodable fromVariant(const QVariant &value);

    Kind kind() const { return Kind(m_value.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isDouble() const { return kind() == Kind::Double; }
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isObject() const { return kind() == Kind::Object; }
    bool isGeneric() const { return kind() == Kind::Generic; }

    // Direct views of the held kind; each requires that kind (checked by the is...() above).
    bool asBool() const { return std::get<bool>(m_value); }
    qint64 asInteger() const { return std::get<qint64>(m_value); }
    double asDouble() const { return std::get<double>(m_value); }
    const QString &asString() const { return std::get<QString>(m_value); }
    const Array &asArray() const { return *std::get<ArrayPtr>(m_value); }
    const Object &asObject() const { return *std::get<ObjectPtr>(m_value); }
    const QVariant &asGeneric() const { return std::get<QVariant>(m_value); }

    // Member lookup on an object value; nullptr when not an object or the key is missing.
    const AnyCodable *find(const QString &key) const;

    // Accessors: absent where the value is not of the asked kind; they never fail.
    std::optional<QString> stringValue() const;
    std::optional<bool> boolValue() const;
    std::optional<qint64> intValue() const;
    std::optional<double> doubleValue() const;
    std::optional<Object> dictionaryValue() const;
    std::optional<Array> arrayValue() const;
    // The value as plain generic values, recursively (objects become QVariantMap, arrays
    // QVariantList, null an invalid-free QVariant holding nullptr).
    QVariant foundationValue() const;

    // The value as one of the seven JSON kinds, one level deep: a generic number, string,
    // map or list becomes its JSON counterpart (members wrapped, not yet converted). Absent
    // for generic values that JSON cannot hold (a date, a byte array, ...).
    std::optional<AnyCodable> jsonKindValue() const;

    friend bool operator==(const AnyCodable &a, const AnyCodable &b);
    friend bool operator!=(const AnyCodable &a, const AnyCodable &b) { return !(a == b); }
    size_t hashValue() const;

private:
    using ArrayPtr = std::shared_ptr<const Array>;
    using ObjectPtr = std::shared_ptr<const Object>;
    struct NullTag
    {
    };
    // The index order matches Kind.
    std::variant<NullTag, bool, qint64, double, QString, ArrayPtr, ObjectPtr, QVariant> m_value;
};

inline size_t qHash(const AnyCodable &value, size_t seed = 0)
{
    return value.hashValue() ^ seed;
}

} // namespace vantrel::protocol

template<> struct std::hash<vantrel::protocol::AnyCodable>
{
    size_t operator()(const vantrel::protocol::AnyCodable &value) const noexcept { return value.hashValue(); }
};
