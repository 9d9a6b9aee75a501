#include "UserDefaults.h"

#include "Vantrel/Support/FileNotices.h"
#include "VantrelKit/Identity/PrivateFiles.h"
#include "VantrelKit/Platform/PrivateFolder.h"
#include "VantrelKit/Platform/XdgFolders.h"
#include "VantrelProtocol/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>

namespace vantrel {

using protocol::AnyCodable;

namespace {

// A defaults file is small; anything larger is not ours and is not read into memory.
constexpr qint64 maxFileBytes = 8 * 1024 * 1024;

bool runningTests()
{
    return !qEnvironmentVariableIsEmpty("VANTREL_RUNNING_TESTS");
}

struct SuiteRegistry
{
    QMutex mutex;
    std::map<QString, std::shared_ptr<UserDefaults>> suites;
};

SuiteRegistry &registry()
{
    static SuiteRegistry r;
    return r;
}

} // namespace

UserDefaults::UserDefaults(QString filePath, QObject *parent)
    : QObject(parent)
    , m_path(std::move(filePath))
{
    load();
}

QString UserDefaults::suiteFilePath(const QString &suiteName)
{
    return XdgFolders::configHome() + QStringLiteral("/Vantrel/") + suiteName + QStringLiteral(".json");
}

std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    return suite(QString::fromUtf8(standardSuiteName));
}

std::shared_ptr<UserDefaults> UserDefaults::suite(const QString &name)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    if (!plainName.match(name).hasMatch() || name.contains(QStringLiteral("..")))
        return nullptr;
    auto &r = registry();
    QMutexLocker lock(&r.mutex);
    auto &slot = r.suites[name];
    if (!slot)
        slot = std::make_shared<UserDefaults>(runningTests() ? QString() : suiteFilePath(name));
    return slot;
}

void UserDefaults::load()
{
    Value::Object values;
    bool broken = false;
    if (!m_path.isEmpty()) {
        QFile file(m_path);
        if (file.exists()) {
            if (file.size() > maxFileBytes || !file.open(QIODevice::ReadOnly)) {
                broken = true;
            } else {
                const QByteArray bytes = PrivateFiles::readAtMost(file, maxFileBytes);
                const auto parsed = protocol::Json::parse(bytes);
                if (parsed && parsed->isObject())
                    values = parsed->asObject();
                else
                    broken = true;
            }
        }
    }
    if (broken) {
        // Logging here would ask the defaults for the log level: report through Qt only.
        qWarning("user defaults file %s is unreadable; it is kept beside the new one", qUtf8Printable(m_path));
    }
    QWriteLocker lock(&m_lock);
    m_values = std::move(values);
    m_keepBrokenFile = broken;
}

void UserDefaults::reload()
{
    load();
}

std::optional<QString> UserDefaults::save()
{
    if (m_path.isEmpty())
        return std::nullopt;
    // The app's settings folder is private; a folder a test or caller chose is only created.
    const QString folder = QFileInfo(m_path).absolutePath();
    if (const auto error = PrivateFolder::ensure(
            folder, PrivateFolder::ownRootWithin(folder, XdgFolders::configHome() + QStringLiteral("/Vantrel"))))
        return error;
    if (m_keepBrokenFile) {
        // Never overwrite a file we could not read without keeping a copy of it.
        const QString aside = m_path + QStringLiteral(".unreadable");
        QFile::remove(aside);
        if (QFile::copy(m_path, aside))
            FileNotices::tellSetAside(
                m_path, aside, QStringLiteral("A settings file could not be read and was replaced by a new one."));
        m_keepBrokenFile = false;
    }
    const auto bytes = protocol::Json::serialize(AnyCodable(m_values), protocol::Json::Format::Pretty);
    if (!bytes)
        return QStringLiteral("a value cannot be written as JSON");
    return PrivateFiles::replaceFile(m_path, *bytes + '\n', 0600, PrivateFiles::Links::follow);
}

void UserDefaults::reportSaveFailure(const std::optional<QString> &error) const
{
    if (m_path.isEmpty())
        return;
    if (!error) {
        FileNotices::savedAgain(QStringLiteral("settings"), m_path);
        return;
    }
    qWarning("cannot write user defaults file %s: %s", qUtf8Printable(m_path), qUtf8Printable(*error));
    // The values stay in memory, so the change works until the app quits, and the next save
    // that succeeds writes it too.
    FileNotices::tellNotSaved({ QStringLiteral("settings"), QStringLiteral("Settings not saved"),
                                  QStringLiteral("Vantrel could not save your settings"),
                                  QStringLiteral("Your changes apply until Vantrel quits.") },
        m_path, *error);
}

std::optional<UserDefaults::Value> UserDefaults::object(const QString &key) const
{
    QReadLocker lock(&m_lock);
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

bool UserDefaults::boolValue(const QString &key) const
{
    const auto v = object(key);
    if (!v)
        return false;
    if (v->isBool())
        return v->asBool();
    if (v->isInteger())
        return v->asInteger() != 0;
    if (v->isDouble())
        return v->asDouble() != 0.0;
    return false;
}

std::optional<bool> UserDefaults::storedBool(const QString &key) const
{
    const auto v = object(key);
    if (v && v->isBool())
        return v->asBool();
    return std::nullopt;
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const auto v = object(key);
    if (v && v->isString())
        return v->asString();
    return std::nullopt;
}

std::optional<QStringList> UserDefaults::stringArray(const QString &key) const
{
    const auto v = object(key);
    if (!v || !v->isArray())
        return std::nullopt;
    QStringList list;
    for (const auto &element : v->asArray()) {
        if (!element.isString())
            return std::nullopt;
        list << element.asString();
    }
    return list;
}

std::optional<qint64> UserDefaults::integer(const QString &key) const
{
    const auto v = object(key);
    if (!v)
        return std::nullopt;
    if (v->isInteger())
        return v->asInteger();
    if (v->isDouble()) {
        const double d = v->asDouble();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e18)
            return qint64(d);
    }
    return std::nullopt;
}

std::optional<double> UserDefaults::number(const QString &key) const
{
    const auto v = object(key);
    if (!v)
        return std::nullopt;
    if (v->isDouble())
        return v->asDouble();
    if (v->isInteger())
        return double(v->asInteger());
    return std::nullopt;
}

std::optional<UserDefaults::Value::Object> UserDefaults::dictionary(const QString &key) const
{
    const auto v = object(key);
    if (v && v->isObject())
        return v->asObject();
    return std::nullopt;
}

void UserDefaults::set(const QString &key, const Value &value)
{
    std::optional<QString> error;
    {
        QWriteLocker lock(&m_lock);
        m_values.insert_or_assign(key, value);
        error = save();
    }
    reportSaveFailure(error);
    Q_EMIT changed(key);
}

void UserDefaults::setStringArray(const QString &key, const QStringList &value)
{
    Value::Array array;
    array.reserve(size_t(value.size()));
    for (const auto &s : value)
        array.emplace_back(s);
    set(key, Value(std::move(array)));
}

bool UserDefaults::update(const std::map<QString, std::optional<Value>> &changes)
{
    if (changes.empty())
        return true;
    std::optional<QString> error;
    {
        QWriteLocker lock(&m_lock);
        for (const auto &[key, value] : changes) {
            if (value)
                m_values.insert_or_assign(key, *value);
            else
                m_values.erase(key);
        }
        error = save();
    }
    reportSaveFailure(error);
    for (const auto &change : changes)
        Q_EMIT changed(change.first);
    return !error;
}

void UserDefaults::remove(const QString &key)
{
    std::optional<QString> error;
    {
        QWriteLocker lock(&m_lock);
        if (m_values.erase(key) == 0)
            return;
        error = save();
    }
    reportSaveFailure(error);
    Q_EMIT changed(key);
}

} // namespace vantrel
