#include "Vantrel/ConfigPane/ConfigSectionsModel.h"

#include <algorithm>

namespace vantrel {

using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<QString> sectionRawText(const ConfigSchemaNode &node, const QString &key)
{
    const auto it = node.raw().find(key);
    if (it == node.raw().end() || !it->second.isString())
        return std::nullopt;
    return it->second.asString();
}

double weight(const ConfigPath &path, const ConfigUiHints &hints)
{
    const auto hint = hintForPath(path, hints);
    return hint && hint->order ? *hint->order : 0.0;
}

struct Labelled
{
    QString label;
    std::optional<QString> help;
};

Labelled labelAndHelp(
    const QString &key, const ConfigSchemaNode &node, const ConfigPath &path, const ConfigUiHints &hints)
{
    const auto hint = hintForPath(path, hints);
    Labelled out;
    if (hint && hint->label)
        out.label = *hint->label;
    else if (auto title = sectionRawText(node, u"title"_s))
        out.label = *title;
    else
        out.label = configsections::readableKey(key);
    if (hint && hint->help)
        out.help = hint->help;
    else
        out.help = sectionRawText(node, u"description"_s);
    return out;
}

// The keys of `properties` by weight, then by code point.
QStringList sortedKeys(
    const std::map<QString, ConfigSchemaNode> &properties, const ConfigPath &parent, const ConfigUiHints &hints)
{
    struct Entry
    {
        double weight;
        QString key;
    };
    QList<Entry> entries;
    entries.reserve(qsizetype(properties.size()));
    for (const auto &[key, node] : properties) {
        Q_UNUSED(node)
        ConfigPath path = parent;
        path.append(ConfigPathSegment::key(key));
        entries.append({ weight(path, hints), key });
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.weight != b.weight)
            return a.weight < b.weight;
        return configsections::codePointLess(a.key, b.key);
    });
    QStringList keys;
    keys.reserve(entries.size());
    for (const Entry &entry : std::as_const(entries))
        keys.append(entry.key);
    return keys;
}

} // namespace

namespace configsections {

ConfigSchemaNode resolvedSchemaNode(const ConfigSchemaNode &node)
{
    QList<ConfigSchemaNode> variants = node.anyOf();
    if (variants.isEmpty())
        variants = node.oneOf();
    if (variants.isEmpty())
        return node;
    const QStringList nullOnly { u"null"_s };
    std::optional<ConfigSchemaNode> kept;
    int remaining = 0;
    for (const ConfigSchemaNode &variant : std::as_const(variants)) {
        if (variant.typeList() == nullOnly)
            continue;
        ++remaining;
        kept = variant;
    }
    return remaining == 1 ? *kept : node;
}

QString readableKey(const QString &key)
{
    QString text = key;
    text.replace(u'_', u' ');
    text.replace(u'-', u' ');
    // Capitalised word by word: the first letter of each word upper case, the rest lower.
    bool wordStart = true;
    for (QChar &c : text) {
        if (c == u' ') {
            wordStart = true;
            continue;
        }
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return text;
}

bool codePointLess(const QString &a, const QString &b)
{
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

QList<ConfigSection> resolveSections(const std::optional<ConfigSchemaNode> &root, const ConfigUiHints &hints)
{
    QList<ConfigSection> sections;
    if (!root)
        return sections;
    const auto properties = resolvedSchemaNode(*root).properties();
    for (const QString &key : sortedKeys(properties, {}, hints)) {
        const ConfigSchemaNode &node = properties.at(key);
        const Labelled texts = labelAndHelp(key, node, { ConfigPathSegment::key(key) }, hints);
        sections.append({ key, texts.label, texts.help, node });
    }
    return sections;
}

QList<ConfigSubsection> resolveSubsections(const ConfigSection &section, const ConfigUiHints &hints)
{
    QList<ConfigSubsection> subsections;
    const ConfigSchemaNode node = resolvedSchemaNode(section.node);
    if (node.schemaType() != u"object"_s)
        return subsections;
    const ConfigPath parent { ConfigPathSegment::key(section.key) };
    const auto properties = node.properties();
    for (const QString &key : sortedKeys(properties, parent, hints)) {
        ConfigPath path = parent;
        path.append(ConfigPathSegment::key(key));
        const ConfigSchemaNode &child = properties.at(key);
        const Labelled texts = labelAndHelp(key, child, path, hints);
        subsections.append({ key, texts.label, texts.help, child, path });
    }
    return subsections;
}

} // namespace configsections

std::optional<ConfigSection> ConfigSectionsModel::find(
    const QList<ConfigSection> &sections, const std::optional<QString> &key)
{
    if (!key)
        return std::nullopt;
    for (const ConfigSection &section : sections) {
        if (section.key == *key)
            return section;
    }
    return std::nullopt;
}

void ConfigSectionsModel::ensureSelection(const std::optional<ConfigSchemaNode> &root, const ConfigUiHints &hints)
{
    if (!root)
        return;
    const QList<ConfigSection> sections = configsections::resolveSections(root, hints);
    if (sections.isEmpty())
        return;
    const ConfigSection active = find(sections, m_activeSectionKey).value_or(sections.front());
    if (m_activeSectionKey != active.key)
        m_activeSectionKey = active.key;
    ensureSubsection(active, hints);
}

void ConfigSectionsModel::ensureSubsection(const ConfigSection &section, const ConfigUiHints &hints)
{
    const QList<ConfigSubsection> subsections = configsections::resolveSubsections(section, hints);
    if (subsections.isEmpty()) {
        m_activeSubsection.reset();
        return;
    }
    if (m_activeSubsection && m_activeSubsection->isAll())
        return;
    if (m_activeSubsection) {
        for (const ConfigSubsection &sub : subsections) {
            if (sub.key == m_activeSubsection->subsectionKey)
                return;
        }
    }
    m_activeSubsection = SubsectionSelection::key(subsections.front().key);
}

void ConfigSectionsModel::selectSection(const ConfigSection &section, const ConfigUiHints &hints)
{
    if (m_activeSectionKey == section.key)
        return;
    m_activeSectionKey = section.key;
    const QList<ConfigSubsection> subsections = configsections::resolveSubsections(section, hints);
    if (subsections.isEmpty())
        m_activeSubsection.reset();
    else
        m_activeSubsection = SubsectionSelection::key(subsections.front().key);
}

ConfigFormTarget ConfigSectionsModel::formTarget(const ConfigSection &section, const ConfigUiHints &hints) const
{
    if (m_activeSubsection && m_activeSubsection->subsectionKey) {
        for (const ConfigSubsection &sub : configsections::resolveSubsections(section, hints)) {
            if (sub.key == *m_activeSubsection->subsectionKey)
                return { sub.node, sub.path };
        }
    }
    return { configsections::resolvedSchemaNode(section.node), { ConfigPathSegment::key(section.key) } };
}

} // namespace vantrel
