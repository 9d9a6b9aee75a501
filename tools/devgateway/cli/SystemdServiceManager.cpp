#include "SystemdServiceManager.h"

#include "Vantrel/Platform/ProcessRunner.h"

#include <QProcessEnvironment>

namespace vantrel::devtool {

namespace {

ProcessSpec systemctlSpec(const QString &program, QStringList args)
{
    ProcessSpec spec;
    spec.program = program;
    spec.arguments = QStringList { QStringLiteral("--user"), QStringLiteral("--no-pager") } + args;
    spec.environment = QProcessEnvironment::systemEnvironment();
    spec.timeout = std::chrono::seconds(10);
    spec.outputCap = 1024 * 1024;
    return spec;
}

// Words of a systemctl call; built outside the coroutines (docs/coroutines.md, rule 2).
QStringList words(const char *text, const QString &last = QString())
{
    QStringList list = QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!last.isEmpty())
        list << last;
    return list;
}

QString unitName(const QString &label)
{
    return label + QStringLiteral(".service");
}

} // namespace

QCoro::Task<SystemdServiceManager::Run> SystemdServiceManager::systemctl(QStringList args)
{
    const QString what = QStringLiteral("systemctl --user ") + args.join(QLatin1Char(' '));
    const ProcessOutcome outcome = co_await m_runner.run(systemctlSpec(m_systemctl, args));
    Run run;
    switch (outcome.status) {
    case ProcessOutcome::Status::failedToStart:
        run.error = what + QStringLiteral(" could not start: ") + outcome.errorString;
        co_return run;
    case ProcessOutcome::Status::timedOut:
        run.error = what + QStringLiteral(" did not finish within 10 s");
        co_return run;
    case ProcessOutcome::Status::exited:
        break;
    }
    run.output = QString::fromUtf8(outcome.standardOutput);
    run.ok = outcome.succeeded();
    if (!run.ok) {
        const QString complaint = QString::fromUtf8(outcome.standardError).trimmed();
        run.error = what + QStringLiteral(" failed (exit ") + QString::number(outcome.exitCode) + QLatin1Char(')')
            + (complaint.isEmpty() ? QString() : QStringLiteral(": ") + complaint);
    }
    co_return run;
}

QCoro::Task<bool> SystemdServiceManager::available(ProcessRunner &runner, QString systemctl)
{
    ProcessSpec spec = systemctlSpec(systemctl, words("show-environment"));
    spec.timeout = std::chrono::seconds(5);
    const ProcessOutcome outcome = co_await runner.run(spec);
    co_return outcome.succeeded();
}

QCoro::Task<std::optional<QString>> SystemdServiceManager::enableAndStart(QString label, QString)
{
    if (const Run reload = co_await systemctl(words("daemon-reload")); !reload.ok)
        co_return reload.error;
    const Run enable = co_await systemctl(words("enable --now", unitName(label)));
    if (!enable.ok)
        co_return enable.error;
    // An already running service keeps its old command line: restart it onto the new unit.
    const Run restart = co_await systemctl(words("restart", unitName(label)));
    co_return restart.ok ? std::nullopt : std::optional<QString>(restart.error);
}

QCoro::Task<std::optional<QString>> SystemdServiceManager::disableAndStop(QString label, QString)
{
    const Run disable = co_await systemctl(words("disable --now", unitName(label)));
    co_await systemctl(words("daemon-reload"));
    co_return disable.ok ? std::nullopt : std::optional<QString>(disable.error);
}

QCoro::Task<std::optional<QString>> SystemdServiceManager::restart(QString label, QString)
{
    const Run run = co_await systemctl(words("restart", unitName(label)));
    co_return run.ok ? std::nullopt : std::optional<QString>(run.error);
}

QCoro::Task<ServiceState> SystemdServiceManager::state(QString label, QString)
{
    const Run run = co_await systemctl(words("show -p LoadState,ActiveState,MainPID", unitName(label)));
    ServiceState state;
    if (!run.ok)
        co_return state;
    for (const QString &line : run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        if (key == QLatin1String("LoadState"))
            state.loaded = value == QLatin1String("loaded");
        else if (key == QLatin1String("ActiveState"))
            state.active = value == QLatin1String("active") || value == QLatin1String("activating");
        else if (key == QLatin1String("MainPID") && value.toLongLong() > 0)
            state.pid = value.toLongLong();
    }
    co_return state;
}

} // namespace vantrel::devtool
