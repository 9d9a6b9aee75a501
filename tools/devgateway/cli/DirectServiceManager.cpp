#include "DirectServiceManager.h"

#include "GatewayUnit.h"

#include "VantrelKit/Platform/PrivateFolder.h"
#include "VantrelKit/Platform/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <csignal>
#include <unistd.h>

namespace vantrel::devtool {

namespace {

// Field 22 of /proc/<pid>/stat: the start time, which tells a process from a later one
// that got the same pid.
std::optional<QByteArray> startTime(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.read(4096);
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // After the command: field 3 (state) is index 0, so field 22 is index 19.
    if (fields.size() < 20)
        return std::nullopt;
    const QByteArray state = fields.at(0);
    if (state == "Z" || state == "X")
        return std::nullopt;
    return fields.at(19);
}

QString stateFolder()
{
    return QDir(XdgFolders::stateHome()).filePath(QStringLiteral("Vantrel/services"));
}

} // namespace

QString DirectServiceManager::pidFile(const QString &label)
{
    return QDir(stateFolder()).filePath(label + QStringLiteral(".pid"));
}

std::optional<qint64> DirectServiceManager::runningPid(const QString &label)
{
    QFile file(pidFile(label));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> parts = file.readAll().trimmed().split(' ');
    if (parts.size() != 2)
        return std::nullopt;
    bool ok = false;
    const qint64 pid = parts[0].toLongLong(&ok);
    if (!ok || pid <= 0 || startTime(pid) != parts[1])
        return std::nullopt;
    return pid;
}

std::optional<QString> DirectServiceManager::start(const QString &label, const QString &unitPath)
{
    if (runningPid(label))
        return std::nullopt;
    QFile file(unitPath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + unitPath;
    const auto unit = GatewayUnit::parse(file.read(1024 * 1024));
    if (!unit)
        return QStringLiteral("cannot parse ") + unitPath;

    QProcess process;
    process.setProgram(unit->execStart.first());
    process.setArguments(unit->execStart.mid(1));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = unit->environment.cbegin(); it != unit->environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QDir::homePath());
    process.setStandardInputFile(QProcess::nullDevice());
    for (const QString &log : { unit->standardOutput, unit->standardError }) {
        if (!log.isEmpty())
            QDir().mkpath(QFileInfo(log).path());
    }
    process.setStandardOutputFile(
        unit->standardOutput.isEmpty() ? QProcess::nullDevice() : unit->standardOutput, QIODevice::Append);
    process.setStandardErrorFile(
        unit->standardError.isEmpty() ? QProcess::nullDevice() : unit->standardError, QIODevice::Append);
    // Its own session: the service outlives the tool and a signal to the tool's group.
    process.setChildProcessModifier([] { ::setsid(); });
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0)
        return QStringLiteral("cannot start ") + unit->execStart.first() + QStringLiteral(": ") + process.errorString();
    const auto started = startTime(pid);
    if (!started)
        return QStringLiteral("service exited at once; see ") + unit->standardError;

    PrivateFolder::ensure(stateFolder(),
        PrivateFolder::ownRootWithin(stateFolder(), XdgFolders::stateHome() + QStringLiteral("/Vantrel")));
    QSaveFile record(pidFile(label));
    if (!record.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write ") + pidFile(label);
    record.write(QByteArray::number(pid) + ' ' + *started + '\n');
    if (!record.commit())
        return QStringLiteral("cannot write ") + pidFile(label);
    return std::nullopt;
}

QCoro::Task<void> DirectServiceManager::stop(QString label)
{
    const auto pid = runningPid(label);
    QFile::remove(pidFile(label));
    if (!pid)
        co_return;
    if (::kill(-pid_t(*pid), SIGTERM) != 0)
        ::kill(pid_t(*pid), SIGTERM);
    const QByteArray identity = startTime(*pid).value_or(QByteArray());
    for (int i = 0; i < 50; ++i) {
        if (startTime(*pid) != identity || identity.isEmpty())
            co_return;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(100);
        co_await timer;
    }
    if (startTime(*pid) == identity && ::kill(-pid_t(*pid), SIGKILL) != 0)
        ::kill(pid_t(*pid), SIGKILL);
}

QCoro::Task<std::optional<QString>> DirectServiceManager::enableAndStart(QString label, QString unitPath)
{
    co_return start(label, unitPath);
}

QCoro::Task<std::optional<QString>> DirectServiceManager::disableAndStop(QString label, QString)
{
    co_await stop(label);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> DirectServiceManager::restart(QString label, QString unitPath)
{
    co_await stop(label);
    co_return start(label, unitPath);
}

QCoro::Task<ServiceState> DirectServiceManager::state(QString label, QString unitPath)
{
    ServiceState state;
    state.loaded = QFileInfo::exists(unitPath);
    state.pid = runningPid(label);
    state.active = state.pid.has_value();
    co_return state;
}

} // namespace vantrel::devtool
