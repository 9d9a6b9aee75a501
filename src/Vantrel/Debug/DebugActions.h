#pragma once
// The maintenance operations of the Debug settings tab: restart the link to the gateway, reset
// the SSH control tunnel, find and reveal the gateway's log file, post a test notification,
// send a fixed test message to the agent along the voice-wake path, relaunch the app, restart
// onboarding and kill a process by its id. Each strings together services of other folders in a
// fixed order and keeps no state between calls. Nothing here throws: outcomes that the tab shows
// come back as a DebugActionResult whose text is the status or the error.
//
// Main thread only. What the operations reach of the gateway link is behind DebugGatewayLink so
// that its order of steps can be checked without a gateway; everything else is reached directly
// or through hooks with working defaults.

#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/ShellExecutor.h"
#include "Vantrel/Support/ConnectionMode.h"
#include "Vantrel/VoiceWake/VoiceWakeForwarder.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class AppState;
class NotificationManager;
class OnboardingController;
class UserDefaults;

// The one error of the debug operations: its description is the carried text unchanged.
struct DebugActionError
{
    QString message;
    const QString &localizedDescription() const { return message; }
};

// A success with the status text to show (possibly empty), or a DebugActionError.
struct DebugActionResult
{
    QString value;
    std::optional<DebugActionError> error;

    static DebugActionResult success(QString text = {}) { return { std::move(text), std::nullopt }; }
    static DebugActionResult failure(QString text) { return { {}, DebugActionError { std::move(text) } }; }
    bool ok() const { return !error.has_value(); }
    // The status on success, the error's description on failure.
    QString text() const { return error ? error->message : value; }
};

// What the link restarts reach: the application state, the local gateway's manager, the shared
// gateway connection and control channel, the SSH control tunnel and the health store.
class DebugGatewayLink
{
public:
    virtual ~DebugGatewayLink() = default;
    virtual ConnectionMode connectionMode() = 0;
    virtual RemoteTransport remoteTransport() = 0;
    // The connection settings as the command resolver reads them (configuration and defaults).
    virtual CommandResolver::RemoteSettings connectionSettings() = 0;
    virtual void stopLocalGateway() = 0;
    virtual void activateLocalGateway() = 0;
    virtual QCoro::Task<void> shutdownConnection() = 0;
    virtual QCoro::Task<void> disconnectControlChannel() = 0;
    // Re-establishes the control channel to the current endpoint, without a tunnel.
    virtual QCoro::Task<void> configureControlChannel() = 0;
    // Points the control channel at the remote gateway over the SSH tunnel; throws the
    // tunnel's error.
    virtual QCoro::Task<void> configureRemoteControlChannel(QString target, QString identity) = 0;
    virtual QCoro::Task<void> stopTunnel() = 0;
    // Starts the SSH control tunnel or reuses the running one; throws.
    virtual QCoro::Task<void> ensureTunnel() = 0;
    virtual QCoro::Task<void> refreshHealth() = 0;

    // Over the application's shared instances.
    static std::shared_ptr<DebugGatewayLink> live();
};

namespace DebugActions {

inline constexpr char killFailedText[] = "kill failed";
inline constexpr char invalidPidText[] = "invalid pid";
inline constexpr char remoteNotEnabledText[] = "Remote mode is not enabled.";
inline constexpr char tunnelResetText[] = "SSH tunnel reset.";
inline constexpr char fallbackLogName[] = "vantrel-stdout.log";
inline constexpr char debugVoiceText[]
    = "This is a debug test from the Mac app. Reply with \"Debug test works (and a funny pun)\" if you received that.";
inline constexpr char debugVoiceSentText[] = "Sent. Await reply.";
inline constexpr char onboardingVersionKey[] = "vantrel.onboardingVersion";
inline constexpr char onboardingSeenKey[] = "vantrel.onboardingSeen";

// Restarts the link to the gateway the way the current mode needs it. Returns at once; the
// work goes on in a task of its own.
void restartGateway();
// The same, awaitable, over the given link and with the given pause between stopping and
// starting the local gateway.
QCoro::Task<void> restartGatewayNow(
    std::shared_ptr<DebugGatewayLink> link, std::chrono::milliseconds pause = std::chrono::milliseconds(300));

// Remote mode only: stops the SSH control tunnel, shuts the connection down, brings the tunnel
// back, points the control channel at it and refreshes health. "SSH tunnel reset." or the error.
QCoro::Task<DebugActionResult> resetGatewayTunnel(std::shared_ptr<DebugGatewayLink> link = {});

// The newest gateway log file, else "vantrel-stdout.log" in the log folder (made when missing).
QString pinoLogPath();
// Reveals the log file in the file manager; a missing file gets the "Log file not found" alert
// (through `alert`) with its path.
void openLog(
    std::function<void(QString path)> reveal = {}, std::function<void(QString title, QString text)> alert = {});

// "Vantrel" / "Test notification", no sound, no priority; the outcome is not reported.
QCoro::Task<void> sendTestNotification(std::shared_ptr<NotificationManager> notifications = {});

// The fixed test message through the voice-wake forwarder to session "main".
QCoro::Task<DebugActionResult> sendDebugVoice(VoiceWakeForwarder::SendAgent send = {});

// The relaunch command: a detached shell that waits while `pid` lives (10 s at most), then
// executes the app. Both go in as positional parameters; nothing is put into the script.
QStringList relaunchCommand(const QString &appPath, qint64 pid);
struct RestartHooks
{
    QString appPath; // default: this executable
    qint64 pid = 0; // default: this process
    std::function<bool(const QStringList &command)> startDetached; // default: QProcess::startDetached
    std::function<void()> quit; // default: the application's quit()
};
// Starts the relaunch command and asks the app to quit, whether or not the command started.
void restartApp(RestartHooks hooks = {});

// Marks onboarding unseen (and its version 0), closes the onboarding window and shows a new one.
void restartOnboarding(AppState &state, UserDefaults &defaults, OnboardingController &onboarding);

struct KillOptions
{
    qint64 ownPid = 0; // default: this process
    double timeoutSeconds = 2.0;
    ShellExecutor::Options shell;
};
// "kill -TERM pid", and "kill -KILL pid" only when that command fails. A pid of 1 or less and
// this process's own pid are refused with "invalid pid" and no signal is sent.
QCoro::Task<DebugActionResult> killProcess(qint64 pid, KillOptions options = {});

} // namespace DebugActions
} // namespace vantrel
