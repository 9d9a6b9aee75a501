#pragma once
// The one dynamic JSON value of the protocol.
//
// Values decoded from JSON text are always one of the seven JSON kinds. A value made from a
// caller's QVariant (what Qt's own JSON conversion and settings yield) is kept as it is, in
// the generic slot, and converted only when it is written or read through an accessor.
// Null is a value of its own; "absent" is std::optional<AnyCodable> without a value.
//
// Objects read from JSON text keep their members in one sorted array rather than a tree of
// separately allocated nodes: reading, looking up, writing and freeing them then touch far
// fewer allocations. The std::map that asObject() returns is built from that array the first
// time it is asked for and kept. Objects made from a caller's map keep that map.
//
// Errors in this module are values: parsers return std::optional and fill an error record.

#include <QString>
#include <QVariant>

#include <atomic>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace vantrel::protocol {

class AnyCodable
{
public:
    using Object = std::map<QString, AnyCodable>;
    using Array = std::vector<AnyCodable>;
    // A member of an object, and the members of one in ascending key order (the order of Object).
    using Member = std::pair<QString, AnyCodable>;
    class Members;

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
    // An object from members already in strictly ascending key order (as Members yields them);
    // they are moved from.
    static AnyCodable fromSortedMembers(std::span<Member> members);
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
    const Object &asObject() const;
    const QVariant &asGeneric() const { return std::get<QVariant>(m_value); }

    // The members of an object value, in key order, without building the map asObject()
    // returns; empty for any other value.
    Members members() const;

    // Member lookup on an object value; nullptr when not an object or the key is missing.
    const AnyCodable *find(const QString &key) const;
    const AnyCodable *find(QLatin1StringView key) const;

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
    class ObjectStorage;
    // A counted reference to one object's storage.
    class ObjectPtr
    {
    public:
        explicit ObjectPtr(ObjectStorage *adopted) noexcept
            : m_storage(adopted)
        {
        }
        ObjectPtr(const ObjectPtr &other) noexcept
            : m_storage(other.m_storage)
        {
            retain(m_storage);
        }
        ObjectPtr(ObjectPtr &&other) noexcept
            : m_storage(std::exchange(other.m_storage, nullptr))
        {
        }
        ObjectPtr &operator=(ObjectPtr other) noexcept
        {
            std::swap(m_storage, other.m_storage);
            return *this;
        }
        ~ObjectPtr() { release(m_storage); }
        const ObjectStorage &operator*() const { return *m_storage; }
        const ObjectStorage *operator->() const { return m_storage; }
        const ObjectStorage *get() const { return m_storage; }

    private:
        static void retain(const ObjectStorage *storage) noexcept;
        static void release(const ObjectStorage *storage) noexcept;
        ObjectStorage *m_storage;
    };
    using ArrayPtr = std::shared_ptr<const Array>;
    struct NullTag
    {
    };
    // The index order matches Kind.
    std::variant<NullTag, bool, qint64, double, QString, ArrayPtr, ObjectPtr, QVariant> m_value;
};

// Shared by every copy of an object value, never changed after it is made (but for the map
// built on demand, which is published once, safely for readers on other threads). Members
// read from JSON text live in the same allocation, right after it: one block per object.
class AnyCodable::ObjectStorage
{
public:
    static ObjectStorage *fromMap(Object map);
    static ObjectStorage *fromMembers(std::span<Member> members); // moved from
    ObjectStorage(const ObjectStorage &) = delete;
    ObjectStorage &operator=(const ObjectStorage &) = delete;

    void ref() const noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // Drops a reference; the last one frees the storage.
    void deref() const noexcept
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroy(this);
    }

    bool isFlat() const { return m_flat; }
    std::span<const Member> flat() const { return { members(), m_count }; }
    const Object &map() const
    {
        if (!m_flat)
            return m_map;
        if (const Object *built = m_built.load(std::memory_order_acquire))
            return *built;
        return buildMap();
    }
    std::size_t size() const { return m_flat ? m_count : m_map.size(); }

private:
    ObjectStorage() = default;
    ~ObjectStorage();
    static void destroy(const ObjectStorage *storage) noexcept;
    const Member *members() const { return reinterpret_cast<const Member *>(this + 1); }
    Member *members()
    {
        static_assert(sizeof(ObjectStorage) % alignof(Member) == 0);
        return reinterpret_cast<Member *>(this + 1);
    }
    const Object &buildMap() const;

    mutable std::atomic<int> m_refs { 1 };
    bool m_flat = false;
    std::size_t m_count = 0; // members after this header (when flat): sorted, keys unique
    Object m_map; // when made from a map
    mutable std::atomic<const Object *> m_built { nullptr }; // the map of the flat members
};
// A forward range over an object's members, either representation; each element is a pair of
// references: `for (const auto &[key, value] : object.members())`.
class AnyCodable::Members
{
public:
    using Element = std::pair<const QString &, const AnyCodable &>;

    class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Element;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Element;

        Iterator() = default;
        Element operator*() const
        {
            if (m_flat)
                return { m_flat->first, m_flat->second };
            return { m_node->first, m_node->second };
        }
        Iterator &operator++()
        {
            if (m_flat)
                ++m_flat;
            else
                ++m_node;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator &other) const { return m_flat == other.m_flat && m_node == other.m_node; }

    private:
        friend class Members;
        const Member *m_flat = nullptr;
        Object::const_iterator m_node {};
    };

    Members() = default;
    Iterator begin() const { return m_begin; }
    Iterator end() const { return m_end; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    friend class AnyCodable;
    explicit Members(const ObjectStorage *storage)
    {
        if (!storage)
            return;
        m_size = storage->size();
        if (storage->isFlat()) {
            m_begin.m_flat = storage->flat().data();
            m_end.m_flat = storage->flat().data() + storage->flat().size();
        } else {
            m_begin.m_node = storage->map().begin();
            m_end.m_node = storage->map().end();
        }
    }
    Iterator m_begin;
    Iterator m_end;
    std::size_t m_size = 0;
};

inline void AnyCodable::ObjectPtr::retain(const ObjectStorage *storage) noexcept
{
    if (storage)
        storage->ref();
}

inline void AnyCodable::ObjectPtr::release(const ObjectStorage *storage) noexcept
{
    if (storage)
        storage->deref();
}

inline const AnyCodable::Object &AnyCodable::asObject() const
{
    return std::get<ObjectPtr>(m_value)->map();
}

inline AnyCodable::Members AnyCodable::members() const
{
    return Members(isObject() ? std::get<ObjectPtr>(m_value).get() : nullptr);
}

inline size_t qHash(const AnyCodable &value, size_t seed = 0)
{
    return value.hashValue() ^ seed;
}

} // namespace vantrel::protocol

template<> struct std::hash<vantrel::protocol::AnyCodable>
{
    size_t operator()(const vantrel::protocol::AnyCodable &value) const noexcept { return value.hashValue(); }
};
