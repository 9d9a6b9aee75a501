#pragma once
// The schema-driven configuration form without its widgets: a schema node, the UI hints and
// the draft become a tree of field descriptors, and the form's links read and write single
// values of the draft.
//
// Every edit goes straight into the draft; defaults are shown, never written. Text is trimmed
// and an empty entry removes the value. Numbers are read in the C locale as the whole text;
// non-finite numbers, hexadecimal text and, for integer fields, values outside the 64-bit range
// are refused and write nothing. A masked field follows its hint's `sensitive` when the hint
// gives one (false shows it in the clear), else the secret-looking-name rule.
//
// Main thread only; nothing fails: a write cannot fail and a refused entry changes nothing.

#include "Vantrel/Channels/ConfigSchemaSupport.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

// Where the form reads and writes: the channels store in the app, a plain draft in tests.
class ConfigDraftAccess
{
public:
    virtual ~ConfigDraftAccess() = default;
    virtual std::optional<protocol::AnyCodable> configValue(const ConfigPath &path) const = 0;
    virtual void updateConfigValue(const ConfigPath &path, const std::optional<protocol::AnyCodable> &value) = 0;
    virtual const ConfigUiHints &configUiHints() const = 0;
};

// One control (or group of controls) of the form.
struct ConfigFormField
{
    enum class Kind { object, list, toggle, number, text, picker, unsupported };

    // One undeclared member of an object, edited under its own key.
    struct ExtraEntry
    {
        QString key;
        QList<ConfigFormField> value; // exactly one field
    };

    Kind kind = Kind::unsupported;
    ConfigPath path;
    ConfigSchemaNode node; // the node this field was built from (a union's variant when it took one)
    // Lists and objects: the draft's value, else the node's default; what Add and Remove start from.
    std::optional<protocol::AnyCodable> shownValue;
    std::optional<QString> label;
    std::optional<QString> help;
    bool masked = false;
    QString placeholder;
    bool isInteger = false;
    protocol::AnyCodable::Array options; // pickers
    std::optional<protocol::AnyCodable> defaultValue; // what the control shows with no value
    // Object properties in order, or one field per list element when the list has an items schema.
    QList<ConfigFormField> children;
    // A list without an items schema: its elements as plain text, not editable.
    QStringList plainElements;
    bool hasExtraEntries = false; // an object whose additionalProperties is a schema
    QList<ExtraEntry> extraEntries;

    // Whether the widgets of `other` can be reused for this field: same kind, place, texts and
    // options, and children of the same shape. Values are not compared.
    bool sameShape(const ConfigFormField &other) const;
};

namespace configform {

// The plain text form of a value: texts unchanged, numbers and flags in their usual form.
QString plainText(const protocol::AnyCodable &value);

ConfigFormField buildField(const ConfigSchemaNode &node, const ConfigPath &path, const ConfigDraftAccess &access);

// ---- the links ----

QString stringValue(const ConfigDraftAccess &access, const ConfigFormField &field);
void setString(ConfigDraftAccess &access, const ConfigFormField &field, const QString &text);

bool boolValue(const ConfigDraftAccess &access, const ConfigFormField &field);
void setBool(ConfigDraftAccess &access, const ConfigFormField &field, bool on);

QString numberText(const ConfigDraftAccess &access, const ConfigFormField &field);
// The number a text stands for, or nothing when it is not one the field accepts.
std::optional<protocol::AnyCodable> parseNumber(const QString &text, bool isInteger);
// Returns false when the text was refused (nothing written).
bool setNumber(ConfigDraftAccess &access, const ConfigFormField &field, const QString &text);

// -1 for "Select…", else the option's position.
int enumIndex(const ConfigDraftAccess &access, const ConfigFormField &field);
void setEnumIndex(ConfigDraftAccess &access, const ConfigFormField &field, int index);

// ---- list and extra-entries actions (on the list or object field) ----

void addListElement(ConfigDraftAccess &access, const ConfigFormField &list);
void removeListElement(ConfigDraftAccess &access, const ConfigFormField &list, int index);
void addExtraEntry(ConfigDraftAccess &access, const ConfigFormField &object);
void removeExtraEntry(ConfigDraftAccess &access, const ConfigFormField &object, const QString &key);
// Returns false when nothing changed (empty, same or taken key).
bool renameExtraEntry(
    ConfigDraftAccess &access, const ConfigFormField &object, const QString &key, const QString &newKey);

} // namespace configform

} // namespace vantrel
