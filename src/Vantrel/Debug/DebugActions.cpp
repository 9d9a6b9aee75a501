#include "DebugActions.h"

#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Connection/RemoteTunnelManager.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/Gateway/ToolContext.h"
#include "Vantrel/Health/HealthStore.h"
#include "Vantrel/Logging/LogLocator.h"
#include "Vantrel/MainWindow/OnboardingController.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Shell/NotificationManager.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/AppQuit.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QWindow>

#include <QCoro/QCoroTimer>

namespace vantrel {

namespace {

using namespace Qt::StringLiterals;

class LiveGatewayLink : public DebugGatewayLink
{
public:
    ConnectionMode connectionMode() override
    {
        AppState *state = SharedInstance<AppState>::current();
        return state ? state->connectionMode() : CommandResolver::connectionSettings(ToolContext::current()).mode;
    }
    RemoteTransport remoteTransport() override
    {
        AppState *state = SharedInstance<AppState>::current();
        return state ? state->remoteTransport() : RemoteTransport::ssh;
    }
    CommandResolver::RemoteSettings connectionSettings() override
    {
        return CommandResolver::connectionSettings(ToolContext::current());
    }
    void stopLocalGateway() override { GatewayProcessManager::shared().stop(); }
    void activateLocalGateway() override { GatewayProcessManager::shared().setActive(true); }
    QCoro::Task<void> shutdownConnection() override { co_await GatewayConnection::shared().shutdown(); }
    QCoro::Task<void> disconnectControlChannel() override { co_await ControlChannel::shared().disconnect(); }
    QCoro::Task<void> configureControlChannel() override { co_await ControlChannel::shared().configure(); }
    QCoro::Task<void> configureRemoteControlChannel(QString target, QString identity) override
    {
        co_await ControlChannel::shared().configure(ControlChannel::Mode::remote(target, identity));
    }
    QCoro::Task<void> stopTunnel() override { co_await RemoteTunnelManager::shared().stopAll(); }
    QCoro::Task<void> ensureTunnel() override
    {
        const quint16 port = co_await RemoteTunnelManager::shared().ensureControlTunnel();
        Q_UNUSED(port)
    }
    QCoro::Task<void> refreshHealth() override
    {
        if (HealthStore *health = SharedInstance<HealthStore>::current())
            co_await health->refresh(true);
    }
};

// Started and not awaited: the caller's steps go on.
QCoro::Task<void> refreshHealthDetached(std::shared_ptr<DebugGatewayLink> link)
{
    co_await link->refreshHealth();
}

QCoro::Task<void> configureDetached(std::shared_ptr<DebugGatewayLink> link)
{
    co_await link->configureControlChannel();
}

} // namespace

std::shared_ptr<DebugGatewayLink> DebugGatewayLink::live()
{
    return std::make_shared<LiveGatewayLink>();
}

namespace DebugActions {

void restartGateway()
{
    runDetached(restartGatewayNow(DebugGatewayLink::live()), QStringLiteral("Debug: restart the gateway"));
}

QCoro::Task<void> restartGatewayNow(std::shared_ptr<DebugGatewayLink> link, std::chrono::milliseconds pause)
{
    const ConnectionMode mode = link->connectionMode();
    if (mode == ConnectionMode::unconfigured) {
        co_await link->shutdownConnection();
        co_await link->disconnectControlChannel();
        co_return;
    }
    if (mode == ConnectionMode::local) {
        link->stopLocalGateway();
        co_await link->shutdownConnection();
        co_await QCoro::sleepFor(pause);
        link->activateLocalGateway();
        runDetached(configureDetached(link), QStringLiteral("Debug: configure the gateway"));
        runDetached(refreshHealthDetached(link), QStringLiteral("Debug: refresh gateway health"));
        co_return;
    }
    // Cloud, and remote over the direct transport, have no tunnel: the link is shut down and
    // the control channel pointed at the current endpoint again.
    if (mode == ConnectionMode::cloud || link->remoteTransport() == RemoteTransport::direct) {
        co_await link->shutdownConnection();
        co_await link->configureControlChannel();
        runDetached(refreshHealthDetached(link), QStringLiteral("Debug: refresh gateway health"));
        co_return;
    }
    co_await link->stopTunnel();
    co_await link->shutdownConnection();
    bool failed = false;
    try {
        co_await link->ensureTunnel();
        const CommandResolver::RemoteSettings settings = link->connectionSettings();
        co_await link->configureRemoteControlChannel(settings.target, settings.identity);
    } catch (...) {
        failed = true;
    }
    if (failed)
        runDetached(refreshHealthDetached(link), QStringLiteral("Debug: refresh gateway health"));
}

QCoro::Task<DebugActionResult> resetGatewayTunnel(std::shared_ptr<DebugGatewayLink> link)
{
    if (!link)
        link = DebugGatewayLink::live();
    if (link->connectionSettings().mode != ConnectionMode::remote)
        co_return DebugActionResult::failure(QString::fromLatin1(remoteNotEnabledText));
    co_await link->stopTunnel();
    co_await link->shutdownConnection();
    std::optional<QString> error;
    try {
        co_await link->ensureTunnel();
        const CommandResolver::RemoteSettings fresh = link->connectionSettings();
        co_await link->configureRemoteControlChannel(fresh.target, fresh.identity);
    } catch (...) {
        error = GatewayErrors::describe(std::current_exception(), u"unknown error"_s);
    }
    if (error) {
        runDetached(refreshHealthDetached(link), QStringLiteral("Debug: refresh gateway health"));
        co_return DebugActionResult::failure(*error);
    }
    co_await link->refreshHealth();
    co_return DebugActionResult::success(QString::fromLatin1(tunnelResetText));
}

QString pinoLogPath()
{
    if (const std::optional<QString> best = LogLocator::bestLogFile())
        return *best;
    LogLocator::ensureLogDirExists();
    return QDir(LogLocator::logDir()).filePath(QString::fromLatin1(fallbackLogName));
}

void openLog(std::function<void(QString path)> reveal, std::function<void(QString title, QString text)> alert)
{
    const QString path = pinoLogPath();
    if (QFileInfo(path).isFile()) {
        if (reveal)
            reveal(path);
        return;
    }
    if (alert)
        alert(u"Log file not found"_s, path);
}

QCoro::Task<void> sendTestNotification(std::shared_ptr<NotificationManager> notifications)
{
    if (!notifications)
        notifications = std::make_shared<NotificationManager>();
    const bool shown = co_await notifications->send(u"Vantrel"_s, u"Test notification"_s);
    Q_UNUSED(shown)
}

QCoro::Task<DebugActionResult> sendDebugVoice(VoiceWakeForwarder::SendAgent send)
{
    VoiceWakeForwarder::ForwardOptions options;
    options.sessionKey = u"main"_s;
    options.thinking = u"low"_s;
    options.deliver = true;
    options.to = std::nullopt;
    options.channel = GatewayAgentChannel::webchat;
    const VoiceWakeForwarder::ForwardResult result
        = co_await VoiceWakeForwarder::forward(QString::fromUtf8(debugVoiceText), options, std::move(send));
    if (result.ok)
        co_return DebugActionResult::success(QString::fromLatin1(debugVoiceSentText));
    co_return DebugActionResult::failure(u"Send failed: "_s + result.error.trimmed());
}

QStringList relaunchCommand(const QString &appPath, qint64 pid)
{
    // $1 is the app, $2 the pid of the instance that has to be gone first; the loop gives up
    // after 100 tenths of a second.
    static const QString script = u"i=0; while kill -0 \"$2\" 2>/dev/null && [ \"$i\" -lt 100 ]; do "
                                  "sleep 0.1; i=$((i+1)); done; exec \"$1\""_s;
    return { u"/bin/sh"_s, u"-c"_s, script, u"_"_s, appPath, QString::number(pid) };
}

void restartApp(RestartHooks hooks)
{
    if (hooks.appPath.isEmpty())
        hooks.appPath = QCoreApplication::applicationFilePath();
    if (hooks.pid <= 0)
        hooks.pid = QCoreApplication::applicationPid();
    if (!hooks.startDetached) {
        hooks.startDetached = [](const QStringList &command) {
            QStringList arguments = command;
            const QString program = arguments.takeFirst();
            return QProcess::startDetached(program, arguments);
        };
    }
    if (!hooks.quit)
        hooks.quit = [] { requestAppQuit(); };
    hooks.startDetached(relaunchCommand(hooks.appPath, hooks.pid)); // a failure still quits
    hooks.quit();
}

void restartOnboarding(AppState &state, UserDefaults &defaults, OnboardingController &onboarding)
{
    defaults.setBool(QString::fromLatin1(onboardingSeenKey), false);
    defaults.set(QString::fromLatin1(onboardingVersionKey), UserDefaults::Value(qint64(0)));
    state.setOnboardingSeen(false);
    if (QWindow *window = onboarding.window()) {
        // The window belongs to its view, which the composition root deletes; it is closed and
        // forgotten so that show() builds a new one.
        window->close();
        onboarding.setWindow(nullptr);
    }
    onboarding.show();
}

QCoro::Task<DebugActionResult> killProcess(qint64 pid, KillOptions options)
{
    const qint64 own = options.ownPid > 0 ? options.ownPid : QCoreApplication::applicationPid();
    if (pid <= 1 || pid == own)
        co_return DebugActionResult::failure(u"invalid pid"_s);
    const QString pidText = QString::number(pid);
    const QStringList termCommand { u"kill"_s, u"-TERM"_s, pidText };
    const ShellExecutor::ShellResult term = co_await ShellExecutor::runDetailed(
        termCommand, std::nullopt, std::nullopt, options.timeoutSeconds, options.shell);
    if (term.success)
        co_return DebugActionResult::success();
    const QStringList killCommand { u"kill"_s, u"-KILL"_s, pidText };
    const ShellExecutor::ShellResult forced = co_await ShellExecutor::runDetailed(
        killCommand, std::nullopt, std::nullopt, options.timeoutSeconds, options.shell);
    if (forced.success)
        co_return DebugActionResult::success();
    QString failure = u"kill failed"_s;
    if (forced.errorMessage)
        failure = *forced.errorMessage;
    else if (term.errorMessage)
        failure = *term.errorMessage;
    co_return DebugActionResult::failure(failure);
}

} // namespace DebugActions
} // namespace vantrel
