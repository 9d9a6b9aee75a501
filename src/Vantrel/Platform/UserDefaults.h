#pragma once
// Typed user defaults: one JSON object per suite, kept in memory and written atomically to
// $XDG_CONFIG_HOME/Vantrel/<suite>.json on every change. A write that fails keeps the change in
// memory (the next write that succeeds stores it) and tells the user once per cause.
//
// Values keep their JSON kind (Bool, Int, Double, String, arrays, dictionaries), so a reader
// can tell an absent key from a value of the wrong kind. Any thread may read and write; reads
// never touch the disk. Tests construct their own store (in memory, or over a temp file).

#include "VantrelProtocol/AnyCodable.h"

#include <QObject>
#include <QReadWriteLock>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

namespace vantrel {

class UserDefaults : public QObject
{
    Q_OBJECT
public:
    using Value = protocol::AnyCodable;

    // The application's own suite (its bundle identifier).
    static constexpr char standardSuiteName[] = "com.zelcor.vantrel";

    // A store over `filePath`; an empty path keeps the values in memory only.
    explicit UserDefaults(QString filePath = {}, QObject *parent = nullptr);

    // The standard store, created on first use. Under tests (VANTREL_RUNNING_TESTS) it lives
    // in memory so that no test writes the user's settings.
    static std::shared_ptr<UserDefaults> standard();
    // A named suite's store, shared per name; nullptr for a name that is not a plain file name.
    static std::shared_ptr<UserDefaults> suite(const QString &name);
    static QString suiteFilePath(const QString &suiteName);

    QString filePath() const { return m_path; }

    std::optional<Value> object(const QString &key) const;
    bool contains(const QString &key) const { return object(key).has_value(); }

    // The platform's Boolean reader: a stored Boolean as it is, a number as "not zero", false
    // for anything else and for an absent key.
    bool boolValue(const QString &key) const;
    // Only a stored Boolean; absent for any other kind.
    std::optional<bool> storedBool(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    // Absent unless every element is a string.
    std::optional<QStringList> stringArray(const QString &key) const;
    // Whole numbers only (an integral double counts); absent for other kinds.
    std::optional<qint64> integer(const QString &key) const;
    std::optional<double> number(const QString &key) const;
    std::optional<Value::Object> dictionary(const QString &key) const;

    void set(const QString &key, const Value &value);
    void setBool(const QString &key, bool value) { set(key, Value(value)); }
    void setString(const QString &key, const QString &value) { set(key, Value(value)); }
    void setStringArray(const QString &key, const QStringList &value);
    void remove(const QString &key);
    // Sets (a value) or removes (none) several keys in one write of the file, so that a reader
    // of the file finds all of them changed or none. False when the file could not be written
    // (the values are changed in memory all the same, as with every setter).
    bool update(const std::map<QString, std::optional<Value>> &changes);

    // Reads the file again (for edits made outside this process).
    void reload();

Q_SIGNALS:
    // Emitted on the writing thread after a key was set or removed.
    void changed(const QString &key);

private:
    void load();
    // Writes the file; called with the write lock held. The failure text, if any, is reported
    // by the caller after unlocking (a report may log, and logging reads these defaults).
    std::optional<QString> save();
    void reportSaveFailure(const std::optional<QString> &error) const;

    QString m_path;
    mutable QReadWriteLock m_lock;
    Value::Object m_values;
    bool m_keepBrokenFile = false;
};

} // namespace vantrel
