#pragma once
// Starts and stops the UI-automation bridge's socket host, keeps the legacy socket locations
// linked to the current socket, and decides who may connect.
//
// Driven by the "automationBridgeEnabled" setting: the app calls startIfNeeded() at launch and
// when the setting turns on, stop() when it turns off and at termination. Main thread only.
//
// Code-signing teams do not exist here: the socket serves only peers of this user (checked by
// the host through SO_PEERCRED). The allowed team set is kept (a setting that defaults to the
// built-in identity) and handed to the host for the bridge's handshake.

#include "AutomationBridgeSocketHost.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

namespace vantrel {

class UserDefaults;

class AutomationBridgeHostCoordinator : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString socketPath;
        QStringList legacySocketPaths;
        std::shared_ptr<UserDefaults> defaults;
        AutomationBridgeSocketHost::Limits limits;
    };

    // The allowed identity when the setting "vantrel.automationBridge.allowedTeamID" is absent.
    static const QString defaultAllowedTeamID;
    static const QString allowedTeamIDKey;

    explicit AutomationBridgeHostCoordinator(Options options, QObject *parent = nullptr);
    ~AutomationBridgeHostCoordinator() override;

    // $XDG_DATA_HOME/Vantrel/bridge.sock and the legacy locations, over the standard settings.
    static Options live();
    static AutomationBridgeHostCoordinator &shared();

    static QString vantrelSocketPath();
    static QStringList legacySocketPaths();
    // The running app's signing team: there is none on this platform.
    static std::optional<QString> currentTeamID() { return std::nullopt; }

    QCoro::Task<void> startIfNeeded();
    QCoro::Task<void> stop();
    // Makes `path` a symbolic link to the current socket. Only a link or a stale socket at the
    // path is replaced; a regular file or a folder there is logged and left alone.
    void ensureLegacySocketSymlink(const QString &path);

    QSet<QString> allowedTeamIDs() const;
    bool isRunning() const { return m_host != nullptr; }
    AutomationBridgeSocketHost *host() const { return m_host.get(); }
    QString socketPath() const { return m_options.socketPath; }

private:
    Options m_options;
    std::unique_ptr<AutomationBridgeSocketHost> m_host;
};

} // namespace vantrel
