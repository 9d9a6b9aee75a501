#include "Vantrel/ChannelsPane/ConfigFormModel.h"

#include "VantrelProtocol/Json.h"

#include <QLocale>
#include <algorithm>

#include <charconv>
#include <cmath>
#include <string>

namespace vantrel {

using protocol::AnyCodable;
using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<QString> rawText(const ConfigSchemaNode &node, const QString &key)
{
    const auto it = node.raw().find(key);
    if (it == node.raw().end() || !it->second.isString())
        return std::nullopt;
    return it->second.asString();
}

std::optional<AnyCodable> rawMember(const ConfigSchemaNode &node, const QString &key)
{
    const auto it = node.raw().find(key);
    if (it == node.raw().end())
        return std::nullopt;
    return it->second;
}

ConfigPath appended(const ConfigPath &path, const ConfigPathSegment &segment)
{
    ConfigPath out = path;
    out.append(segment);
    return out;
}

bool isNumber(const AnyCodable &value)
{
    return value.isInteger() || value.isDouble();
}

// A variant's literal: its "const", else the only element of a one-element "enum".
std::optional<AnyCodable> literalOf(const ConfigSchemaNode &variant)
{
    if (auto constant = rawMember(variant, u"const"_s))
        return constant;
    const auto list = rawMember(variant, u"enum"_s);
    if (list && list->isArray() && list->asArray().size() == 1)
        return list->asArray().front();
    return std::nullopt;
}

void applyLabels(ConfigFormField &field, const ConfigSchemaNode &node, const std::optional<ConfigUiHint> &hint)
{
    field.label = hint && hint->label ? hint->label : rawText(node, u"title"_s);
    field.help = hint && hint->help ? hint->help : rawText(node, u"description"_s);
}

ConfigFormField buildTextField(const ConfigSchemaNode &node, ConfigFormField field, const ConfigDraftAccess &access)
{
    const auto hint = hintForPath(field.path, access.configUiHints());
    const auto list = rawMember(node, u"enum"_s);
    if (list && list->isArray()) {
        field.kind = ConfigFormField::Kind::picker;
        field.options = list->asArray();
        field.defaultValue = rawMember(node, u"default"_s);
        return field;
    }
    field.kind = ConfigFormField::Kind::text;
    field.placeholder = hint && hint->placeholder ? *hint->placeholder : QString();
    field.masked = isMaskedPath(field.path, access.configUiHints());
    if (const auto fallback = rawMember(node, u"default"_s); fallback && fallback->isString())
        field.defaultValue = fallback;
    return field;
}

void buildObject(const ConfigSchemaNode &node, ConfigFormField &field, const ConfigDraftAccess &access)
{
    field.kind = ConfigFormField::Kind::object;
    const auto properties = node.properties();
    struct Ordered
    {
        double order;
        QString key;
        const ConfigSchemaNode *node;
    };
    QList<Ordered> ordered;
    for (const auto &[key, child] : properties) {
        const auto hint = hintForPath(appended(field.path, ConfigPathSegment::key(key)), access.configUiHints());
        ordered.append({ hint && hint->order ? *hint->order : 0.0, key, &child });
    }
    // The map is in key order already; a stable sort by order keeps it within equal orders.
    std::stable_sort(
        ordered.begin(), ordered.end(), [](const Ordered &a, const Ordered &b) { return a.order < b.order; });
    for (const Ordered &entry : ordered)
        field.children.append(
            configform::buildField(*entry.node, appended(field.path, ConfigPathSegment::key(entry.key)), access));

    const auto additional = node.additionalProperties();
    if (!additional)
        return;
    field.hasExtraEntries = true;
    if (!field.shownValue || !field.shownValue->isObject())
        return;
    for (const auto &[key, value] : field.shownValue->asObject()) {
        Q_UNUSED(value)
        if (properties.count(key))
            continue;
        field.extraEntries.append({ key,
            { configform::buildField(*additional, appended(field.path, ConfigPathSegment::key(key)), access) } });
    }
}

void buildList(const ConfigSchemaNode &node, ConfigFormField &field, const ConfigDraftAccess &access)
{
    field.kind = ConfigFormField::Kind::list;
    if (!field.shownValue || !field.shownValue->isArray())
        return;
    const auto items = node.items();
    const AnyCodable::Array &elements = field.shownValue->asArray();
    for (qsizetype i = 0; i < qsizetype(elements.size()); ++i) {
        if (items)
            field.children.append(
                configform::buildField(*items, appended(field.path, ConfigPathSegment::index(i)), access));
        else
            field.plainElements.append(configform::plainText(elements[size_t(i)]));
    }
}

AnyCodable::Object shownObject(const ConfigFormField &field)
{
    return field.shownValue && field.shownValue->isObject() ? field.shownValue->asObject() : AnyCodable::Object {};
}

AnyCodable::Array shownList(const ConfigFormField &field)
{
    return field.shownValue && field.shownValue->isArray() ? field.shownValue->asArray() : AnyCodable::Array {};
}

QString trimmed(const QString &text)
{
    return text.trimmed();
}

} // namespace

bool ConfigFormField::sameShape(const ConfigFormField &other) const
{
    if (kind != other.kind || path != other.path || label != other.label || help != other.help || masked != other.masked
        || placeholder != other.placeholder || isInteger != other.isInteger || options != other.options
        || plainElements != other.plainElements || hasExtraEntries != other.hasExtraEntries
        || children.size() != other.children.size() || extraEntries.size() != other.extraEntries.size())
        return false;
    for (qsizetype i = 0; i < children.size(); ++i) {
        if (!children[i].sameShape(other.children[i]))
            return false;
    }
    for (qsizetype i = 0; i < extraEntries.size(); ++i) {
        if (extraEntries[i].key != other.extraEntries[i].key
            || !extraEntries[i].value.front().sameShape(other.extraEntries[i].value.front()))
            return false;
    }
    return true;
}

namespace configform {

QString plainText(const AnyCodable &value)
{
    if (value.isString())
        return value.asString();
    if (value.isBool())
        return value.asBool() ? u"true"_s : u"false"_s;
    if (value.isInteger())
        return QString::number(value.asInteger());
    if (value.isDouble()) {
        const double number = value.asDouble();
        QString text = QString::number(number, 'g', QLocale::FloatingPointShortest);
        // A floating number keeps its point: 2.0, not 2.
        if (std::isfinite(number) && !text.contains(u'.') && !text.contains(u'e'))
            text += u".0"_s;
        return text;
    }
    if (value.isNull())
        return u"null"_s;
    return QString::fromUtf8(protocol::Json::serialize(value).value_or(QByteArray()));
}

ConfigFormField buildField(const ConfigSchemaNode &node, const ConfigPath &path, const ConfigDraftAccess &access)
{
    ConfigFormField field;
    field.path = path;
    field.node = node;
    const auto hint = hintForPath(path, access.configUiHints());
    applyLabels(field, node, hint);

    QList<ConfigSchemaNode> variants = node.anyOf();
    if (variants.isEmpty())
        variants = node.oneOf();
    if (!variants.isEmpty()) {
        QList<ConfigSchemaNode> nonNull;
        for (const ConfigSchemaNode &variant : variants) {
            if (variant.typeList() != QStringList { u"null"_s })
                nonNull.append(variant);
        }
        if (nonNull.size() == 1)
            return buildField(nonNull.front(), path, access);
        AnyCodable::Array literals;
        for (const ConfigSchemaNode &variant : nonNull) {
            if (auto literal = literalOf(variant))
                literals.push_back(*literal);
        }
        if (!literals.empty() && literals.size() == size_t(nonNull.size())) {
            field.kind = ConfigFormField::Kind::picker;
            field.options = std::move(literals);
            field.defaultValue = rawMember(node, u"default"_s);
            return field;
        }
    }

    const auto type = node.schemaType();
    const QString kind = type.value_or(QString());
    if (kind == u"object"_s || kind == u"array"_s) {
        field.shownValue = access.configValue(path);
        if (!field.shownValue)
            field.shownValue = rawMember(node, u"default"_s);
        if (kind == u"object"_s)
            buildObject(node, field, access);
        else
            buildList(node, field, access);
        return field;
    }
    if (kind == u"boolean"_s) {
        field.kind = ConfigFormField::Kind::toggle;
        if (const auto fallback = rawMember(node, u"default"_s); fallback && fallback->isBool())
            field.defaultValue = fallback;
        return field;
    }
    if (kind == u"number"_s || kind == u"integer"_s) {
        field.kind = ConfigFormField::Kind::number;
        field.isInteger = kind == u"integer"_s;
        if (const auto fallback = rawMember(node, u"default"_s); fallback && isNumber(*fallback))
            field.defaultValue = fallback;
        return field;
    }
    if (kind == u"string"_s)
        return buildTextField(node, std::move(field), access);
    field.kind = ConfigFormField::Kind::unsupported;
    return field;
}

// ---- links ----

QString stringValue(const ConfigDraftAccess &access, const ConfigFormField &field)
{
    if (const auto value = access.configValue(field.path); value && value->isString())
        return value->asString();
    if (field.defaultValue && field.defaultValue->isString())
        return field.defaultValue->asString();
    return QString();
}

void setString(ConfigDraftAccess &access, const ConfigFormField &field, const QString &text)
{
    const QString t = trimmed(text);
    access.updateConfigValue(field.path, t.isEmpty() ? std::nullopt : std::optional<AnyCodable>(AnyCodable(t)));
}

bool boolValue(const ConfigDraftAccess &access, const ConfigFormField &field)
{
    if (const auto value = access.configValue(field.path); value && value->isBool())
        return value->asBool();
    if (field.defaultValue && field.defaultValue->isBool())
        return field.defaultValue->asBool();
    return false;
}

void setBool(ConfigDraftAccess &access, const ConfigFormField &field, bool on)
{
    access.updateConfigValue(field.path, AnyCodable(on));
}

QString numberText(const ConfigDraftAccess &access, const ConfigFormField &field)
{
    if (const auto value = access.configValue(field.path))
        return plainText(*value);
    if (!field.defaultValue)
        return QString();
    const double number
        = field.defaultValue->isInteger() ? double(field.defaultValue->asInteger()) : field.defaultValue->asDouble();
    if (field.isInteger && std::isfinite(number) && number >= -9223372036854775808.0 && number < 9223372036854775808.0)
        return QString::number(qint64(std::trunc(number)));
    return plainText(AnyCodable(number));
}

std::optional<AnyCodable> parseNumber(const QString &text, bool isInteger)
{
    QString t = trimmed(text);
    if (t.startsWith(u'+'))
        t.remove(0, 1);
    // Only the characters of a decimal number: no hexadecimal, no "inf" or "nan", no grouping.
    if (t.isEmpty())
        return std::nullopt;
    for (const QChar c : t) {
        if (!(c.isDigit() && c.unicode() < 128) && c != u'.' && c != u'-' && c != u'e' && c != u'E')
            return std::nullopt;
    }
    const std::string latin = t.toStdString();
    double number = 0;
    const auto [end, error] = std::from_chars(latin.data(), latin.data() + latin.size(), number);
    if (error != std::errc() || end != latin.data() + latin.size() || !std::isfinite(number))
        return std::nullopt;
    if (!isInteger)
        return AnyCodable(number);
    const double whole = std::trunc(number);
    if (whole < -9223372036854775808.0 || whole >= 9223372036854775808.0)
        return std::nullopt;
    return AnyCodable(qint64(whole));
}

bool setNumber(ConfigDraftAccess &access, const ConfigFormField &field, const QString &text)
{
    if (trimmed(text).isEmpty()) {
        access.updateConfigValue(field.path, std::nullopt);
        return true;
    }
    const auto number = parseNumber(text, field.isInteger);
    if (!number)
        return false;
    access.updateConfigValue(field.path, number);
    return true;
}

int enumIndex(const ConfigDraftAccess &access, const ConfigFormField &field)
{
    auto current = access.configValue(field.path);
    if (!current)
        current = field.defaultValue;
    if (!current)
        return -1;
    const QString shown = plainText(*current);
    for (size_t i = 0; i < field.options.size(); ++i) {
        if (plainText(field.options[i]) == shown)
            return int(i);
    }
    return -1;
}

void setEnumIndex(ConfigDraftAccess &access, const ConfigFormField &field, int index)
{
    if (index >= 0 && size_t(index) < field.options.size())
        access.updateConfigValue(field.path, field.options[size_t(index)]);
    else
        access.updateConfigValue(field.path, std::nullopt);
}

// ---- actions ----

void addListElement(ConfigDraftAccess &access, const ConfigFormField &list)
{
    AnyCodable::Array elements = shownList(list);
    const auto items = list.node.items();
    elements.push_back(items ? items->defaultValue() : AnyCodable(QString()));
    access.updateConfigValue(list.path, AnyCodable(std::move(elements)));
}

void removeListElement(ConfigDraftAccess &access, const ConfigFormField &list, int index)
{
    AnyCodable::Array elements = shownList(list);
    if (index < 0 || size_t(index) >= elements.size())
        return;
    elements.erase(elements.begin() + index);
    access.updateConfigValue(list.path, AnyCodable(std::move(elements)));
}

void addExtraEntry(ConfigDraftAccess &access, const ConfigFormField &object)
{
    const auto additional = object.node.additionalProperties();
    if (!additional)
        return;
    AnyCodable::Object map = shownObject(object);
    int n = 1;
    while (map.count(u"new-"_s + QString::number(n)))
        ++n;
    map[u"new-"_s + QString::number(n)] = additional->defaultValue();
    access.updateConfigValue(object.path, AnyCodable(std::move(map)));
}

void removeExtraEntry(ConfigDraftAccess &access, const ConfigFormField &object, const QString &key)
{
    AnyCodable::Object map = shownObject(object);
    map.erase(key);
    access.updateConfigValue(object.path, AnyCodable(std::move(map)));
}

bool renameExtraEntry(
    ConfigDraftAccess &access, const ConfigFormField &object, const QString &key, const QString &newKey)
{
    const QString t = trimmed(newKey);
    if (t.isEmpty() || t == key)
        return false;
    const auto current = access.configValue(object.path);
    AnyCodable::Object map = current && current->isObject() ? current->asObject() : AnyCodable::Object {};
    if (map.count(t))
        return false;
    if (const auto it = map.find(key); it != map.end()) {
        map[t] = it->second;
        map.erase(key);
    }
    access.updateConfigValue(object.path, AnyCodable(std::move(map)));
    return true;
}

} // namespace configform

} // namespace vantrel
