#pragma once
// The gateway's configuration schema as the app reads it, its UI hints, and paths into the
// configuration.
//
// Values are AnyCodable JSON values throughout, so integers and floating numbers stay
// distinct kinds. Everything here is a pure value or a pure function: no state, no errors.

#include "VantrelProtocol/AnyCodable.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

namespace vantrel {

// One step of a path into the configuration: a member name of an object, or a position in a
// list counted from 0.
class ConfigPathSegment
{
public:
    enum class Kind { key, index };

    static ConfigPathSegment key(const QString &name) { return ConfigPathSegment(Kind::key, name, 0); }
    static ConfigPathSegment index(qint64 position) { return ConfigPathSegment(Kind::index, {}, position); }

    Kind kind() const { return m_kind; }
    bool isKey() const { return m_kind == Kind::key; }
    bool isIndex() const { return m_kind == Kind::index; }
    const QString &keyName() const { return m_key; } // empty for an index
    qint64 indexValue() const { return m_index; } // 0 for a key

    friend bool operator==(const ConfigPathSegment &, const ConfigPathSegment &) = default;

private:
    ConfigPathSegment(Kind kind, QString key, qint64 index)
        : m_kind(kind)
        , m_key(std::move(key))
        , m_index(index)
    {
    }
    Kind m_kind;
    QString m_key;
    qint64 m_index;
};

size_t qHash(const ConfigPathSegment &segment, size_t seed = 0);

// A path from the configuration root; the empty path is the root itself.
using ConfigPath = QList<ConfigPathSegment>;

// One node of the schema, kept as the gateway sent it. Children are made on demand; nothing is
// validated or cached.
class ConfigSchemaNode
{
public:
    ConfigSchemaNode() = default;
    explicit ConfigSchemaNode(protocol::AnyCodable::Object raw)
        : m_raw(std::move(raw))
    {
    }

    const protocol::AnyCodable::Object &raw() const { return m_raw; }

    // "type" as a list: one text, or a list of texts only; anything else is empty.
    QStringList typeList() const;
    // The first type that is not "null"; "null" when that is all; nothing without a type.
    // Never inferred from other members.
    std::optional<QString> schemaType() const;
    QList<ConfigSchemaNode> anyOf() const;
    QList<ConfigSchemaNode> oneOf() const;
    std::map<QString, ConfigSchemaNode> properties() const;
    // The first schema of a list of "items", or "items" itself; nothing unless an object.
    std::optional<ConfigSchemaNode> items() const;
    // Only the object form; the Boolean form is read from raw() by whoever needs it.
    std::optional<ConfigSchemaNode> additionalProperties() const;
    // "default" whenever it exists (null included), else the type's empty value.
    protocol::AnyCodable defaultValue() const;
    // The node that describes the value at `path` below this one.
    std::optional<ConfigSchemaNode> node(const ConfigPath &path) const;

    friend bool operator==(const ConfigSchemaNode &, const ConfigSchemaNode &) = default;

private:
    QList<ConfigSchemaNode> nodeList(const char *member) const;

    protocol::AnyCodable::Object m_raw;
};

// How a configuration field is shown.
struct ConfigUiHint
{
    std::optional<QString> label;
    std::optional<QString> help;
    std::optional<double> order;
    std::optional<bool> advanced;
    std::optional<bool> sensitive; // false: never masked, whatever the field's name
    std::optional<QString> placeholder;

    // Members of another kind are left absent; unknown members are ignored.
    static ConfigUiHint fromRaw(const protocol::AnyCodable::Object &raw);

    friend bool operator==(const ConfigUiHint &, const ConfigUiHint &) = default;
};

// Dotted path key -> hint, iterated in key order. A key piece that is exactly "*" stands for
// one piece. The keys holding a "*" are also kept in a tree of their pieces, so finding the
// wildcard hint of a path walks the path's pieces instead of every key: the forms look up
// every field's hint on each draft change, and tables hold thousands of keys.
class ConfigUiHints
{
public:
    using Map = std::map<QString, ConfigUiHint>;
    using const_iterator = Map::const_iterator;

    ConfigUiHints() = default;
    ConfigUiHints(std::initializer_list<Map::value_type> entries);

    const_iterator begin() const { return m_hints.begin(); }
    const_iterator end() const { return m_hints.end(); }
    const_iterator find(const QString &key) const { return m_hints.find(key); }
    const ConfigUiHint &at(const QString &key) const { return m_hints.at(key); }
    bool contains(const QString &key) const { return m_hints.contains(key); }
    size_t size() const { return m_hints.size(); }
    bool empty() const { return m_hints.empty(); }

    // The hint under `key`, made empty when there is none yet.
    ConfigUiHint &operator[](const QString &key);
    // Adds or replaces the hint under `key`.
    void insert(const QString &key, ConfigUiHint hint);

    // Of the keys holding a "*" that match `pieces` (as many pieces, each "*" or equal), the
    // first in key order; nothing when none matches.
    const ConfigUiHint *wildcardMatch(const QStringList &pieces) const;

    friend bool operator==(const ConfigUiHints &a, const ConfigUiHints &b) { return a.m_hints == b.m_hints; }

private:
    // One node per distinct prefix of wildcard keys' pieces.
    struct Node
    {
        QHash<QString, int> literal; // piece -> node
        int wildcard = -1; // the node after a "*" piece
        std::optional<QString> key; // the first key (in key order) that ends here
    };
    void indexKey(const QString &key);

    Map m_hints;
    std::vector<Node> m_wildcards { Node {} }; // [0] is the root
};

// Entries whose value is not an object are skipped.
ConfigUiHints decodeUiHints(const protocol::AnyCodable::Object &raw);

// The key names of a path joined with "."; list positions are left out.
QString pathKey(const ConfigPath &path);

// The hint under exactly the path's key, else the first wildcard key (in the table's order)
// with as many pieces whose pieces are "*" or equal.
std::optional<ConfigUiHint> hintForPath(const ConfigPath &path, const ConfigUiHints &hints);

// Whether the path's name looks secret: its lower-cased key contains "token", "password",
// "secret" or "apikey", or ends with "key". A hint's `sensitive` overrides this in the views.
bool isSensitivePath(const ConfigPath &path);

// Whether a field is masked: the hint's `sensitive` when it says, else the name rule.
bool isMaskedPath(const ConfigPath &path, const ConfigUiHints &hints);

} // namespace vantrel
