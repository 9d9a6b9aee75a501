#pragma once
// What the "Tailscale (dashboard access)" card edits: the exposure mode of the local
// gateway's dashboard (off, tailnet-only Serve, public Funnel) and the password auth it
// needs, written into gateway.tailscale.mode, gateway.bind and gateway.auth, followed by a
// restart of the local gateway.
//
// Only user actions apply: the values set while loading start no write and no restart.
// Every apply reads the configuration afresh and refuses, with a message, when it cannot
// be read, so a fragment never replaces the real file. "Off" keeps gateway.auth (only
// allowTailscale goes), so the gateway's token authentication survives. The password is
// never logged. Main thread.

#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Support/ConnectionMode.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vantrel {

enum class GatewayTailscaleMode { off, serve, funnel };

namespace GatewayTailscaleModes {
inline constexpr GatewayTailscaleMode all[]
    = { GatewayTailscaleMode::off, GatewayTailscaleMode::serve, GatewayTailscaleMode::funnel };
QString rawValue(GatewayTailscaleMode mode);
std::optional<GatewayTailscaleMode> fromRaw(const QString &raw);
QString title(GatewayTailscaleMode mode);
QString help(GatewayTailscaleMode mode);
} // namespace GatewayTailscaleModes

class TailscaleExposureSettings : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        // The whole configuration; throws when it cannot be read.
        std::function<QCoro::Task<ConfigRoot>()> load;
        // Writes the whole configuration; throws on failure.
        std::function<QCoro::Task<void>(ConfigRoot)> save;
        // Restarts the local gateway; its outcome is not looked at.
        std::function<QCoro::Task<void>()> restartGateway;

        // The configuration store (with a check that the local file is readable), and the
        // gateway service's restart.
        static Dependencies live();
    };

    explicit TailscaleExposureSettings(Dependencies deps, QObject *parent = nullptr);

    void setConnection(ConnectionMode mode, bool isPaused);
    ConnectionMode connectionMode() const { return m_connectionMode; }
    bool isPaused() const { return m_isPaused; }
    bool isEnabled() const { return m_connectionMode == ConnectionMode::local; }

    // Reads the configuration into the fields (no apply). Runs once; later calls do nothing.
    QCoro::Task<void> loadConfig();
    bool hasLoaded() const { return m_hasLoaded; }

    GatewayTailscaleMode mode() const { return m_mode; }
    bool requireCredentialsForServe() const { return m_requireCredentials; }
    const QString &password() const { return m_password; }
    const std::optional<QString> &statusMessage() const { return m_statusMessage; }
    const std::optional<QString> &validationMessage() const { return m_validationMessage; }
    bool isApplying() const { return m_applying > 0; }

    // User actions. The mode and the checkbox apply at once; typing only edits the field,
    // and Return or "Update password" applies.
    QCoro::Task<void> chooseMode(GatewayTailscaleMode mode);
    QCoro::Task<void> chooseRequireCredentials(bool required);
    void editPassword(const QString &password);
    QCoro::Task<void> applySettings();

    // The configuration after one write (pure; see the class comment for "off").
    static ConfigRoot buildTailscaleConfig(
        ConfigRoot root, GatewayTailscaleMode mode, bool requireCredentialsForServe, const QString &trimmedPassword);
    static bool passwordRequired(GatewayTailscaleMode mode, bool requireCredentialsForServe);

Q_SIGNALS:
    void changed();

private:
    Dependencies m_deps;
    ConnectionMode m_connectionMode = ConnectionMode::unconfigured;
    bool m_isPaused = false;
    bool m_hasLoaded = false;
    bool m_loading = false;
    GatewayTailscaleMode m_mode = GatewayTailscaleMode::serve;
    bool m_requireCredentials = false;
    QString m_password;
    std::optional<QString> m_statusMessage;
    std::optional<QString> m_validationMessage;
    int m_applying = 0;
};

} // namespace vantrel
