#pragma once
// The Config tab without its widgets: the schema root's members as sections, an object
// section's members as subsections, their labels, help and order, the selection and its repair,
// and which schema node and path the form of the selected section gets.
//
// Order: by the hint's `order` (0 without one), then by key compared code point by code point
// ("Zeta" before "alpha"). Labels: the hint's label, else the node's "title", else the key made
// readable ("dm_policy" -> "Dm Policy"); help likewise from the hint's help or "description".
// Nothing is cached: sections and subsections are derived from the schema on every call.
// Pure logic, main thread only, never fails.

#include "Vantrel/Channels/ConfigSchemaSupport.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

struct ConfigSection
{
    QString key;
    QString label;
    std::optional<QString> help;
    ConfigSchemaNode node; // as found in the root's "properties", not unwrapped
    friend bool operator==(const ConfigSection &, const ConfigSection &) = default;
};

struct ConfigSubsection
{
    QString key;
    QString label;
    std::optional<QString> help;
    ConfigSchemaNode node; // as found, not unwrapped
    ConfigPath path; // [section key, subsection key]
    friend bool operator==(const ConfigSubsection &, const ConfigSubsection &) = default;
};

// The chosen subsection: one by its key, or the whole section.
struct SubsectionSelection
{
    static SubsectionSelection all() { return { std::nullopt }; }
    static SubsectionSelection key(const QString &key) { return { key }; }
    bool isAll() const { return !subsectionKey; }
    std::optional<QString> subsectionKey;
    friend bool operator==(const SubsectionSelection &, const SubsectionSelection &) = default;
};

// What the form shows: this node at this path.
struct ConfigFormTarget
{
    ConfigSchemaNode node;
    ConfigPath path;
    friend bool operator==(const ConfigFormTarget &, const ConfigFormTarget &) = default;
};

namespace configsections {

// A union of one non-null variant and "null" is that variant; anything else stays as it is.
ConfigSchemaNode resolvedSchemaNode(const ConfigSchemaNode &node);
// "dm_policy" -> "Dm Policy", "allow-from" -> "Allow From".
QString readableKey(const QString &key);
// Code point order, not the locale's.
bool codePointLess(const QString &a, const QString &b);

QList<ConfigSection> resolveSections(const std::optional<ConfigSchemaNode> &root, const ConfigUiHints &hints);
QList<ConfigSubsection> resolveSubsections(const ConfigSection &section, const ConfigUiHints &hints);

} // namespace configsections

// The tab's selection over the sections of one schema.
class ConfigSectionsModel
{
public:
    const std::optional<QString> &activeSectionKey() const { return m_activeSectionKey; }
    const std::optional<SubsectionSelection> &activeSubsection() const { return m_activeSubsection; }

    // The selected section among `sections`, when it is listed.
    static std::optional<ConfigSection> find(const QList<ConfigSection> &sections, const std::optional<QString> &key);

    // After a schema load: keeps a listed section, else takes the first; then repairs the
    // subsection. No schema or no sections: nothing changes.
    void ensureSelection(const std::optional<ConfigSchemaNode> &root, const ConfigUiHints &hints);
    // Keeps `all` or a listed subsection, else takes the first subsection (none without any).
    void ensureSubsection(const ConfigSection &section, const ConfigUiHints &hints);
    // A click on a sidebar row: another section starts on its first subsection; the same
    // section keeps its choice.
    void selectSection(const ConfigSection &section, const ConfigUiHints &hints);
    void selectSubsection(const SubsectionSelection &selection) { m_activeSubsection = selection; }

    // The chosen subsection's node as found with its path, else the whole section unwrapped.
    ConfigFormTarget formTarget(const ConfigSection &section, const ConfigUiHints &hints) const;

private:
    std::optional<QString> m_activeSectionKey;
    std::optional<SubsectionSelection> m_activeSubsection;
};

} // namespace vantrel
