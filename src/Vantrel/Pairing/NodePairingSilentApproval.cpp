#include "Vantrel/Pairing/NodePairingSilentApproval.h"

#include "Vantrel/Platform/ProcessRunner.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"
#include "VantrelKit/Logging/Logger.h"

#include <pwd.h>
#include <unistd.h>

namespace vantrel {

namespace {

QString loginUserName()
{
    if (const passwd *entry = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString();
}

} // namespace

NodeSilentApprovalSettings NodeSilentApprovalSettings::live()
{
    NodeSilentApprovalSettings settings;
    settings.enabled
        = [] { return UserDefaults::standard()->storedBool(QString::fromLatin1(enabledKey)).value_or(true); };
    settings.remoteOverSSH = [] {
        const AppState &state = AppStateStore::shared();
        return state.connectionMode() == ConnectionMode::remote && state.remoteTransport() == RemoteTransport::ssh;
    };
    settings.remoteTarget = [] { return AppStateStore::shared().remoteTarget(); };
    settings.localUser = [] { return loginUserName(); };
    return settings;
}

namespace NodeSilentApproval {

QStringList probeOptions()
{
    return { QStringLiteral("-o"), QStringLiteral("BatchMode=yes"), QStringLiteral("-o"),
        QStringLiteral("ConnectTimeout=5"), QStringLiteral("-o"), QStringLiteral("NumberOfPasswordPrompts=0"),
        QStringLiteral("-o"), QStringLiteral("PreferredAuthentications=publickey"), QStringLiteral("-o"),
        QStringLiteral("StrictHostKeyChecking=yes") };
}

std::optional<SSHTarget> resolveSSHTarget(const NodeSilentApprovalSettings &settings, const Logger &logger)
{
    if (!settings.remoteOverSSH || !settings.remoteOverSSH())
        return std::nullopt;
    const QString text = settings.remoteTarget ? CommandResolver::cleanTarget(settings.remoteTarget()) : QString();
    if (text.isEmpty())
        return std::nullopt;
    const auto parsed = CommandResolver::parseSSHTarget(text);
    if (!parsed)
        return std::nullopt;
    const QString local = settings.localUser ? settings.localUser().trimmed() : QString();
    if (parsed->user && !parsed->user->trimmed().isEmpty() && *parsed->user != local) {
        logger.info(QStringLiteral("silent pairing skipped (ssh user mismatch)"));
        return std::nullopt;
    }
    return SSHTarget { parsed->host.trimmed(), parsed->port };
}

QCoro::Task<bool> probeSSH(QString sshProgram, QString user, QString host, int port, std::chrono::milliseconds timeout)
{
    const auto target = CommandResolver::makeSSHTarget(user, host, port);
    if (!target)
        co_return false;
    ProcessSpec spec;
    spec.program = sshProgram;
    spec.arguments
        = CommandResolver::sshArguments(*target, QString(), probeOptions(), { QStringLiteral("/usr/bin/true") });
    spec.environment = QProcessEnvironment::systemEnvironment();
    spec.timeout = timeout;
    spec.mergeOutput = true;
    spec.outputCap = 64 * 1024;
    const ProcessOutcome outcome = co_await ProcessRunner::system().run(std::move(spec));
    co_return outcome.succeeded();
}

} // namespace NodeSilentApproval

} // namespace vantrel
