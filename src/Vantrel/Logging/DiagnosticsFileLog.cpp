#include "DiagnosticsFileLog.h"

#include "AppLogSettings.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelKit/Platform/PrivateFolder.h"
#include "VantrelKit/Platform/XdgFolders.h"
#include "VantrelProtocol/Json.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>

namespace vantrel {

using protocol::AnyCodable;

namespace {

constexpr QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

DiagnosticsFileLog &DiagnosticsFileLog::shared()
{
    static DiagnosticsFileLog instance(UserDefaults::standard(), logDirectoryURL());
    return instance;
}

QString DiagnosticsFileLog::logDirectoryURL()
{
    return XdgFolders::stateHome() + QStringLiteral("/Vantrel/logs");
}

DiagnosticsFileLog::DiagnosticsFileLog(std::shared_ptr<UserDefaults> defaults, QString directory, qint64 maxBytes)
    : m_defaults(std::move(defaults))
    , m_directory(std::move(directory))
    , m_maxBytes(maxBytes)
{
    m_worker.setMaxThreadCount(1);
}

DiagnosticsFileLog::~DiagnosticsFileLog()
{
    m_worker.waitForDone();
}

QString DiagnosticsFileLog::currentFilePath() const
{
    return m_directory + QLatin1Char('/') + QLatin1String(fileName);
}

QString DiagnosticsFileLog::backupFilePath(int n) const
{
    return currentFilePath() + QLatin1Char('.') + QString::number(n);
}

void DiagnosticsFileLog::log(const QString &category, const QString &event, const std::optional<Fields> &fields)
{
    if (!m_defaults || !AppLogSettings::fileLogEnabled(*m_defaults))
        return;
    AnyCodable::Object record {
        { QStringLiteral("ts"), AnyCodable(QDateTime::currentDateTimeUtc().toString(Qt::ISODate)) },
        { QStringLiteral("pid"), AnyCodable(qint64(qint32(QCoreApplication::applicationPid()))) },
        { QStringLiteral("category"), AnyCodable(category) },
        { QStringLiteral("event"), AnyCodable(event) },
    };
    if (fields) {
        AnyCodable::Object f;
        for (const auto &[k, v] : *fields)
            f.emplace(k, AnyCodable(v));
        record.emplace(QStringLiteral("fields"), AnyCodable(std::move(f)));
    }
    auto line = protocol::Json::serialize(AnyCodable(std::move(record)));
    if (!line)
        return;
    line->append('\n');
    m_worker.start([this, bytes = *line] { write(bytes); });
}

void DiagnosticsFileLog::waitForIdle()
{
    m_worker.waitForDone();
}

bool DiagnosticsFileLog::ensureFolder()
{
    // The folder is ours alone, also when it existed with looser rights; so is the app's
    // "Vantrel" folder above the default one.
    const QString appFolder = XdgFolders::stateHome() + QStringLiteral("/Vantrel");
    QString ownRoot = PrivateFolder::ownRootWithin(m_directory, appFolder);
    if (ownRoot.isEmpty())
        ownRoot = m_directory;
    return !PrivateFolder::ensure(m_directory, ownRoot).has_value();
}

bool DiagnosticsFileLog::rotateIfNeeded()
{
    const QFileInfo current(currentFilePath());
    if (!current.exists())
        return true;
    if (current.size() < m_maxBytes)
        return true;
    if (QFile::exists(backupFilePath(maxBackups)) && !QFile::remove(backupFilePath(maxBackups)))
        return false;
    for (int i = maxBackups - 1; i >= 1; --i) {
        if (!QFile::exists(backupFilePath(i)))
            continue;
        if (QFile::exists(backupFilePath(i + 1)) && !QFile::remove(backupFilePath(i + 1)))
            return false;
        if (!QFile::rename(backupFilePath(i), backupFilePath(i + 1)))
            return false;
    }
    if (QFile::exists(backupFilePath(1)) && !QFile::remove(backupFilePath(1)))
        return false;
    if (QFile::exists(currentFilePath()) && !QFile::rename(currentFilePath(), backupFilePath(1)))
        return false;
    return true;
}

void DiagnosticsFileLog::write(const QByteArray &line)
{
    if (!ensureFolder() || !rotateIfNeeded())
        return;
    QFile file(currentFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, privateFile))
        return;
    file.write(line);
    file.close();
}

std::optional<QString> DiagnosticsFileLog::clearNow()
{
    QStringList paths { currentFilePath() };
    for (int i = 1; i <= maxBackups; ++i)
        paths << backupFilePath(i);
    for (const auto &path : paths) {
        QFile file(path);
        if (file.exists() && !file.remove())
            return QStringLiteral("Could not delete %1: %2").arg(QFileInfo(path).fileName(), file.errorString());
    }
    return std::nullopt;
}

QCoro::Task<void> DiagnosticsFileLog::clear()
{
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> future = promise->future();
    promise->start();
    m_worker.start([this, promise] {
        promise->addResult(clearNow());
        promise->finish();
    });
    const std::optional<QString> error = co_await future;
    if (error)
        throw DiagnosticsLogError(*error);
}

} // namespace vantrel
