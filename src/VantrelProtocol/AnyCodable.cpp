#include "AnyCodable.h"

#include <QHashFunctions>
#include <QMetaType>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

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

// Keys in the order std::less<QString> gives them: UTF-16 code units compared as numbers.
bool keyLess(QStringView a, QStringView b)
{
    return std::u16string_view(a.utf16(), size_t(a.size())) < std::u16string_view(b.utf16(), size_t(b.size()));
}

// The same order between a Latin-1 key and a member's key: -1, 0 or 1.
int compareLatin1(QStringView member, QLatin1StringView key)
{
    const qsizetype n = std::min(member.size(), key.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t a = member.utf16()[i];
        const char16_t b = static_cast<unsigned char>(key.data()[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return member.size() < key.size() ? -1 : (member.size() > key.size() ? 1 : 0);
}

// Up to this many members a scan for the equal key beats the binary search: a member whose key
// has another length is passed over after one comparison, and no order is worked out. Frames
// and records, where nearly every lookup happens, have about half a dozen members.
constexpr std::size_t scannedMembers = 8;

bool sameKey(QStringView member, QStringView key)
{
    return member.size() == key.size()
        && std::memcmp(member.utf16(), key.utf16(), size_t(key.size()) * sizeof(char16_t)) == 0;
}

bool sameKey(QStringView member, QLatin1StringView key)
{
    if (member.size() != key.size())
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (member.utf16()[i] != static_cast<unsigned char>(key.data()[i]))
            return false;
    }
    return true;
}

template<typename Key> const AnyCodable *scan(std::span<const AnyCodable::Member> members, Key key)
{
    for (const AnyCodable::Member &member : members) {
        if (sameKey(member.first, key))
            return &member.second;
    }
    return nullptr;
}

} // namespace

AnyCodable::ObjectStorage *AnyCodable::ObjectStorage::fromMap(Object map)
{
    auto *storage = new (::operator new(sizeof(ObjectStorage))) ObjectStorage();
    storage->m_map = std::move(map);
    return storage;
}

AnyCodable::ObjectStorage *AnyCodable::ObjectStorage::fromMembers(std::span<Member> members)
{
    void *block = ::operator new(sizeof(ObjectStorage) + members.size() * sizeof(Member));
    auto *storage = new (block) ObjectStorage();
    storage->m_flat = true;
    // Member moves cannot throw: the count grows only over members in place.
    for (Member &member : members) {
        new (storage->members() + storage->m_count) Member(std::move(member));
        ++storage->m_count;
    }
    return storage;
}

AnyCodable::ObjectStorage::~ObjectStorage()
{
    std::destroy_n(members(), m_count);
    delete m_built.load(std::memory_order_acquire);
}

void AnyCodable::ObjectStorage::destroy(const ObjectStorage *storage) noexcept
{
    auto *mutableStorage = const_cast<ObjectStorage *>(storage);
    mutableStorage->~ObjectStorage();
    ::operator delete(static_cast<void *>(mutableStorage));
}

const AnyCodable::Object &AnyCodable::ObjectStorage::buildMap() const
{
    auto built = std::make_unique<Object>();
    for (const Member &member : flat())
        built->emplace_hint(built->end(), member.first, member.second);
    // Readers on other threads may race to build it: the first to publish wins.
    const Object *expected = nullptr;
    if (m_built.compare_exchange_strong(expected, built.get(), std::memory_order_acq_rel))
        return *built.release();
    return *expected;
}

AnyCodable::AnyCodable(Array value)
    : m_value(std::make_shared<const Array>(std::move(value)))
{
}

AnyCodable::AnyCodable(Object value)
    : m_value(ObjectPtr(ObjectStorage::fromMap(std::move(value))))
{
}

AnyCodable AnyCodable::fromSortedMembers(std::span<Member> members)
{
    AnyCodable result;
    result.m_value = ObjectPtr(ObjectStorage::fromMembers(members));
    return result;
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
    const ObjectStorage &storage = *std::get<ObjectPtr>(m_value);
    if (!storage.isFlat()) {
        const auto it = storage.map().find(key);
        return it == storage.map().end() ? nullptr : &it->second;
    }
    const auto &members = storage.flat();
    if (members.size() <= scannedMembers)
        return scan(members, QStringView(key));
    const auto it = std::lower_bound(members.begin(), members.end(), key,
        [](const Member &member, const QString &k) { return keyLess(member.first, k); });
    return it != members.end() && it->first == key ? &it->second : nullptr;
}

const AnyCodable *AnyCodable::find(QLatin1StringView key) const
{
    if (!isObject())
        return nullptr;
    const ObjectStorage &storage = *std::get<ObjectPtr>(m_value);
    if (!storage.isFlat())
        return find(QString(key));
    const auto &members = storage.flat();
    if (members.size() <= scannedMembers)
        return scan(members, key);
    const auto it = std::lower_bound(members.begin(), members.end(), key,
        [](const Member &member, QLatin1StringView k) { return compareLatin1(member.first, k) < 0; });
    return it != members.end() && compareLatin1(it->first, key) == 0 ? &it->second : nullptr;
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
    if (isObject()) {
        const ObjectStorage &storage = *std::get<ObjectPtr>(m_value);
        if (!storage.isFlat())
            return storage.map();
        // A copy for the caller: built straight from the members, without keeping a map here.
        Object out;
        for (const Member &member : storage.flat())
            out.emplace_hint(out.end(), member.first, member.second);
        return out;
    }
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
        for (const auto &[key, member] : members())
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
    case AnyCodable::Kind::Object: {
        const AnyCodable::Members l = left->members();
        const AnyCodable::Members r = right->members();
        return l.size() == r.size() && std::equal(l.begin(), l.end(), r.begin(), [](const auto &a, const auto &b) {
            return a.first == b.first && a.second == b.second;
        });
    }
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
        for (const auto &[key, member] : scalar->members())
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
