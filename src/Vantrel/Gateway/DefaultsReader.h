#pragma once
// Read access to the user defaults these helpers consult. The app's settings store
// implements it; tests use MapDefaultsReader.

#include <QString>
#include <QVariantMap>

#include <optional>

namespace vantrel {

class DefaultsReader
{
public:
    virtual ~DefaultsReader() = default;
    virtual std::optional<QVariant> value(const QString &key) const = 0;

    // A text value; other kinds count as missing.
    std::optional<QString> string(const QString &key) const;
    // A Boolean, or the texts "true"/"false" as an INI file stores them.
    std::optional<bool> boolean(const QString &key) const;
    // A whole number, or a text holding one.
    std::optional<qint64> integer(const QString &key) const;
};

class MapDefaultsReader : public DefaultsReader
{
public:
    explicit MapDefaultsReader(QVariantMap values = {}) : m_values(std::move(values)) {}
    std::optional<QVariant> value(const QString &key) const override;
    void set(const QString &key, const QVariant &value) { m_values.insert(key, value); }

private:
    QVariantMap m_values;
};

// The standard suite: $XDG_CONFIG_HOME/Vantrel/com.zelcor.vantrel.conf, read afresh per call.
class SettingsDefaultsReader : public DefaultsReader
{
public:
    std::optional<QVariant> value(const QString &key) const override;
};

} // namespace vantrel
