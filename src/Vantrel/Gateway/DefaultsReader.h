#pragma once
// Read access to the user defaults these helpers consult. The app's settings store serves
// it through UserDefaultsReader; tests use MapDefaultsReader.

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace vantrel {

class UserDefaults;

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
    explicit MapDefaultsReader(QVariantMap values = {})
        : m_values(std::move(values))
    {
    }
    std::optional<QVariant> value(const QString &key) const override;
    void set(const QString &key, const QVariant &value) { m_values.insert(key, value); }

private:
    QVariantMap m_values;
};

// The app's own settings store, the one its settings panes write: values keep their kind
// (Bool, whole number, floating point, text; lists and dictionaries as QVariantList/Map).
class UserDefaultsReader : public DefaultsReader
{
public:
    explicit UserDefaultsReader(std::shared_ptr<const UserDefaults> store)
        : m_store(std::move(store))
    {
    }
    std::optional<QVariant> value(const QString &key) const override;

private:
    std::shared_ptr<const UserDefaults> m_store;
};

} // namespace vantrel
