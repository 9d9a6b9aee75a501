#include "Vantrel/Channels/ConfigSchemaSupport.h"

#include <QHashFunctions>

namespace vantrel {

using protocol::AnyCodable;

size_t qHash(const ConfigPathSegment &segment, size_t seed)
{
    return segment.isKey() ? qHashMulti(seed, 0, segment.keyName()) : qHashMulti(seed, 1, segment.indexValue());
}

namespace {

const AnyCodable *member(const AnyCodable::Object &raw, const char *name)
{
    const auto it = raw.find(QString::fromLatin1(name));
    return it == raw.end() ? nullptr : &it->second;
}

} // namespace

QStringList ConfigSchemaNode::typeList() const
{
    const AnyCodable *type = member(m_raw, "type");
    if (!type)
        return {};
    if (type->isString())
        return { type->asString() };
    if (!type->isArray())
        return {};
    QStringList types;
    for (const AnyCodable &entry : type->asArray()) {
        if (!entry.isString())
            return {};
        types.append(entry.asString());
    }
    return types;
}

std::optional<QString> ConfigSchemaNode::schemaType() const
{
    const QStringList types = typeList();
    if (types.isEmpty())
        return std::nullopt;
    for (const QString &type : types) {
        if (type != QLatin1String("null"))
            return type;
    }
    return types.front();
}

QList<ConfigSchemaNode> ConfigSchemaNode::nodeList(const char *name) const
{
    const AnyCodable *list = member(m_raw, name);
    if (!list || !list->isArray())
        return {};
    QList<ConfigSchemaNode> nodes;
    for (const AnyCodable &entry : list->asArray()) {
        if (entry.isObject())
            nodes.append(ConfigSchemaNode(entry.asObject()));
    }
    return nodes;
}

QList<ConfigSchemaNode> ConfigSchemaNode::anyOf() const
{
    return nodeList("anyOf");
}

QList<ConfigSchemaNode> ConfigSchemaNode::oneOf() const
{
    return nodeList("oneOf");
}

std::map<QString, ConfigSchemaNode> ConfigSchemaNode::properties() const
{
    const AnyCodable *props = member(m_raw, "properties");
    if (!props || !props->isObject())
        return {};
    std::map<QString, ConfigSchemaNode> nodes;
    for (const auto &[name, value] : props->asObject()) {
        if (value.isObject())
            nodes.emplace(name, ConfigSchemaNode(value.asObject()));
    }
    return nodes;
}

std::optional<ConfigSchemaNode> ConfigSchemaNode::items() const
{
    const AnyCodable *items = member(m_raw, "items");
    if (!items)
        return std::nullopt;
    const AnyCodable *taken = items;
    if (items->isArray()) {
        if (items->asArray().empty())
            return std::nullopt;
        taken = &items->asArray().front();
    }
    if (!taken->isObject())
        return std::nullopt;
    return ConfigSchemaNode(taken->asObject());
}

std::optional<ConfigSchemaNode> ConfigSchemaNode::additionalProperties() const
{
    const AnyCodable *extra = member(m_raw, "additionalProperties");
    if (!extra || !extra->isObject())
        return std::nullopt;
    return ConfigSchemaNode(extra->asObject());
}

AnyCodable ConfigSchemaNode::defaultValue() const
{
    if (const AnyCodable *value = member(m_raw, "default"))
        return *value;
    const QString type = schemaType().value_or(QString());
    if (type == QLatin1String("object"))
        return AnyCodable(AnyCodable::Object {});
    if (type == QLatin1String("array"))
        return AnyCodable(AnyCodable::Array {});
    if (type == QLatin1String("boolean"))
        return AnyCodable(false);
    if (type == QLatin1String("integer"))
        return AnyCodable(qint64(0));
    if (type == QLatin1String("number"))
        return AnyCodable(0.0);
    return AnyCodable(QString());
}

std::optional<ConfigSchemaNode> ConfigSchemaNode::node(const ConfigPath &path) const
{
    std::optional<ConfigSchemaNode> current = *this;
    for (const ConfigPathSegment &segment : path) {
        const std::optional<QString> type = current->schemaType();
        if (segment.isIndex()) {
            if (type != QLatin1String("array"))
                return std::nullopt;
            current = current->items();
        } else {
            if (type != QLatin1String("object"))
                return std::nullopt;
            const auto props = current->properties();
            const auto it = props.find(segment.keyName());
            if (it != props.end())
                current = it->second;
            else
                current = current->additionalProperties();
        }
        if (!current)
            return std::nullopt;
    }
    return current;
}

ConfigUiHint ConfigUiHint::fromRaw(const AnyCodable::Object &raw)
{
    ConfigUiHint hint;
    hint.label = member(raw, "label") ? member(raw, "label")->stringValue() : std::nullopt;
    hint.help = member(raw, "help") ? member(raw, "help")->stringValue() : std::nullopt;
    hint.placeholder = member(raw, "placeholder") ? member(raw, "placeholder")->stringValue() : std::nullopt;
    hint.advanced = member(raw, "advanced") ? member(raw, "advanced")->boolValue() : std::nullopt;
    hint.sensitive = member(raw, "sensitive") ? member(raw, "sensitive")->boolValue() : std::nullopt;
    if (const AnyCodable *order = member(raw, "order")) {
        if (order->isDouble())
            hint.order = order->asDouble();
        else if (order->isInteger())
            hint.order = double(order->asInteger());
    }
    return hint;
}

ConfigUiHints::ConfigUiHints(std::initializer_list<Map::value_type> entries)
{
    for (const auto &[key, hint] : entries)
        insert(key, hint);
}

ConfigUiHint &ConfigUiHints::operator[](const QString &key)
{
    const auto [it, added] = m_hints.try_emplace(key);
    if (added)
        indexKey(key);
    return it->second;
}

void ConfigUiHints::insert(const QString &key, ConfigUiHint hint)
{
    (*this)[key] = std::move(hint);
}

void ConfigUiHints::indexKey(const QString &key)
{
    if (!key.contains(QLatin1Char('*')))
        return;
    int node = 0;
    for (const QString &piece : key.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        int next = piece == QLatin1String("*") ? m_wildcards[size_t(node)].wildcard
                                               : m_wildcards[size_t(node)].literal.value(piece, -1);
        if (next < 0) {
            next = int(m_wildcards.size());
            m_wildcards.emplace_back();
            if (piece == QLatin1String("*"))
                m_wildcards[size_t(node)].wildcard = next;
            else
                m_wildcards[size_t(node)].literal.insert(piece, next);
        }
        node = next;
    }
    // Keys such as "a.*" and "a..*" have the same pieces: the table's first one answers.
    std::optional<QString> &first = m_wildcards[size_t(node)].key;
    if (!first || key < *first)
        first = key;
}

const ConfigUiHint *ConfigUiHints::wildcardMatch(const QStringList &pieces) const
{
    // Each piece follows at most two branches (the literal piece and "*"), and only branches
    // that some key has: never more nodes than the keys' pieces, mostly a handful.
    const QString *best = nullptr;
    std::vector<std::pair<int, qsizetype>> pending { { 0, 0 } };
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        const Node &at = m_wildcards[size_t(node)];
        if (depth == pieces.size()) {
            if (at.key && (!best || *at.key < *best))
                best = &*at.key;
            continue;
        }
        if (at.wildcard >= 0)
            pending.emplace_back(at.wildcard, depth + 1);
        if (const auto literal = at.literal.constFind(pieces[depth]); literal != at.literal.cend())
            pending.emplace_back(*literal, depth + 1);
    }
    return best ? &m_hints.at(*best) : nullptr;
}

ConfigUiHints decodeUiHints(const AnyCodable::Object &raw)
{
    ConfigUiHints hints;
    for (const auto &[key, value] : raw) {
        if (value.isObject())
            hints.insert(key, ConfigUiHint::fromRaw(value.asObject()));
    }
    return hints;
}

QString pathKey(const ConfigPath &path)
{
    QStringList keys;
    for (const ConfigPathSegment &segment : path) {
        if (segment.isKey())
            keys.append(segment.keyName());
    }
    return keys.join(QLatin1Char('.'));
}

std::optional<ConfigUiHint> hintForPath(const ConfigPath &path, const ConfigUiHints &hints)
{
    const QString key = pathKey(path);
    if (const auto exact = hints.find(key); exact != hints.end())
        return exact->second;
    if (const ConfigUiHint *wildcard = hints.wildcardMatch(key.split(QLatin1Char('.'), Qt::SkipEmptyParts)))
        return *wildcard;
    return std::nullopt;
}

bool isSensitivePath(const ConfigPath &path)
{
    const QString key = pathKey(path).toLower();
    return key.contains(QLatin1String("token")) || key.contains(QLatin1String("password"))
        || key.contains(QLatin1String("secret")) || key.contains(QLatin1String("apikey"))
        || key.endsWith(QLatin1String("key"));
}

bool isMaskedPath(const ConfigPath &path, const ConfigUiHints &hints)
{
    if (const auto hint = hintForPath(path, hints); hint && hint->sensitive)
        return *hint->sensitive;
    return isSensitivePath(path);
}

} // namespace vantrel
