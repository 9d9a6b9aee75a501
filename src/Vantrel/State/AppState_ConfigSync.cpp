// The connection settings of the application state and their mirror in the gateway's
// configuration file: loading at start, following outside edits, and writing back.
#include "AppState.h"

#include "Vantrel/Connection/ConnectionModeResolver.h"
#include "Vantrel/Connection/HostedGateway.h"
#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"
#include "VantrelKit/Logging/Logger.h"

#include <QTimer>
#include <QUrl>

namespace vantrel {

using protocol::AnyCodable;
using Object = GatewayConfigAccess::Object;
namespace Keys = AppDefaultsKeys;

namespace {

const Logger &configSyncLogger()
{
    static const Logger l = Logger::make(QStringLiteral("app"));
    return l;
}

Object objectAt(const Object &parent, const QString &key)
{
    const auto it = parent.find(key);
    if (it != parent.end() && it->second.isObject())
        return it->second.asObject();
    return {};
}

} // namespace

void AppState::loadConnectionSettings()
{
    const Object root = m_config->load();
    const auto urlText = GatewayRemoteConfig::resolveUrlString(root);
    const auto token = GatewayRemoteConfig::resolveTokenValue(root);
    m_remoteTransport = GatewayRemoteConfig::resolveTransport(root);
    m_connectionMode = ConnectionModeResolver::resolve(root, *m_defaults).mode;

    m_remoteTarget = m_defaults->string(Keys::remoteTarget).value_or(QString());
    if (m_connectionMode == ConnectionMode::remote && m_remoteTransport == RemoteTransport::ssh
        && m_remoteTarget.trimmed().isEmpty()) {
        // Not stored yet: it reaches the defaults with the next assignment.
        if (const auto host = remoteHost(urlText.value_or(QString())))
            m_remoteTarget = m_loginName() + QLatin1Char('@') + *host;
    }
    m_remoteUrl = urlText.value_or(QString());
    m_remoteToken = token.kind == GatewayRemoteConfig::TokenValue::Kind::plaintext ? token.text : QString();
    m_remoteTokenDirty = false;
    m_remoteTokenUnsupported = token.kind == GatewayRemoteConfig::TokenValue::Kind::unsupported;

    m_remoteIdentity = m_defaults->string(Keys::remoteIdentity).value_or(QString());
    m_remoteProjectRoot = m_defaults->string(Keys::remoteProjectRoot).value_or(QString());
    m_remoteCliPath = m_defaults->string(Keys::remoteCliPath).value_or(QString());
}

std::optional<QString> AppState::remoteHost(const QString &urlText)
{
    const QString trimmed = urlText.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString host = url.host().trimmed();
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

void AppState::startConfigWatcher()
{
    QPointer<AppState> self(this);
    m_configWatcher = m_config->watch([self] {
        if (!self)
            return;
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->applyConfigOverrides(self->m_config->load());
        });
    });
}

void AppState::applyConfigOverrides(const Object &root)
{
    const auto modeValue = [&]() -> std::optional<QString> {
        const Object gateway = objectAt(root, QStringLiteral("gateway"));
        const auto it = gateway.find(QStringLiteral("mode"));
        if (it != gateway.end() && it->second.isString())
            return it->second.asString().trimmed();
        return std::nullopt;
    }();
    const auto urlText = GatewayRemoteConfig::resolveUrlString(root);
    const auto token = GatewayRemoteConfig::resolveTokenValue(root);
    const auto transport = GatewayRemoteConfig::resolveTransport(root);
    const bool hasUrl = urlText.has_value();

    std::optional<ConnectionMode> wanted;
    if (modeValue == QStringLiteral("local"))
        wanted = ConnectionMode::local;
    else if (modeValue == QStringLiteral("remote"))
        wanted = ConnectionMode::remote;
    else if (modeValue == QStringLiteral("unconfigured"))
        wanted = ConnectionMode::unconfigured;

    ConnectionMode effective;
    if (wanted) {
        // A cloud setup is stored as "remote" and stays cloud.
        if (*wanted != m_connectionMode
            && !(*wanted == ConnectionMode::remote && m_connectionMode == ConnectionMode::cloud))
            setConnectionMode(*wanted);
        effective = *wanted;
    } else {
        // A URL alone never switches a user who chose to configure later.
        const bool choseLater = m_connectionMode == ConnectionMode::unconfigured
            && ConnectionModeResolver::choseToConfigureLater(*m_defaults);
        if (hasUrl && !choseLater && m_connectionMode != ConnectionMode::remote
            && m_connectionMode != ConnectionMode::cloud)
            setConnectionMode(ConnectionMode::remote);
        effective = m_connectionMode;
    }
    if (transport != m_remoteTransport)
        setRemoteTransport(transport);
    if (urlText.value_or(QString()) != m_remoteUrl)
        setRemoteUrl(urlText.value_or(QString()));
    applyRemoteTokenState(token);
    if (effective == ConnectionMode::remote && transport != RemoteTransport::direct) {
        if (const auto host = remoteHost(urlText.value_or(QString())))
            updateRemoteTarget(*host);
    }
}

void AppState::applyRemoteTokenState(const GatewayRemoteConfig::TokenValue &state)
{
    using Kind = GatewayRemoteConfig::TokenValue::Kind;
    const QString newToken = state.kind == Kind::plaintext ? state.text : QString();
    const bool unsupported = state.kind == Kind::unsupported;
    if (newToken == m_remoteToken && !m_remoteTokenDirty && unsupported == m_remoteTokenUnsupported)
        return;
    m_isApplyingRemoteTokenConfig = true;
    setRemoteToken(newToken);
    m_isApplyingRemoteTokenConfig = false;
    setRemoteTokenDirty(false);
    setRemoteTokenUnsupported(unsupported);
}

void AppState::updateRemoteTarget(const QString &host)
{
    const auto parsed = CommandResolver::parseSSHTarget(m_remoteTarget.trimmed());
    if (!parsed)
        return;
    QString target;
    const QString user = parsed->user.value_or(QString()).trimmed();
    if (!user.isEmpty())
        target = user + QLatin1Char('@');
    target += host;
    if (parsed->port != CommandResolver::defaultSSHPort)
        target += QLatin1Char(':') + QString::number(parsed->port);
    if (target != m_remoteTarget)
        setRemoteTarget(target);
}

void AppState::syncGatewayConfigIfNeeded()
{
    if (m_isPreview || m_isInitializing || m_configSyncQueued)
        return;
    // One write for a burst of changes, reading every field when it runs. One per change used
    // to be harmless (the later ones found the file written), until a write failed: the file
    // stayed as it was and every queued sync tried again.
    m_configSyncQueued = true;
    queue([this] {
        if (m_configSyncQueued)
            syncGatewayConfigNow();
    });
}

void AppState::syncGatewayConfigNow()
{
    if (m_isPreview || m_isInitializing)
        return;
    m_configSyncQueued = false; // this sync covers the changes queued before it
    const Object root = m_config->load();
    const auto result
        = syncedGatewayRoot(root, m_connectionMode, m_remoteTransport, m_remoteTarget, m_remoteIdentity, m_remoteUrl,
            m_remoteToken, m_remoteTokenDirty, HostedGateway::endpoint(*m_defaults), HostedGateway::token(*m_defaults));
    if (!result.changed)
        return;
    const auto error = m_config->save(result.root);
    if (error) {
        // Kept until a later write succeeds, so that settings can show it.
        configSyncLogger().error(QStringLiteral("config sync write failed"), { { QStringLiteral("error"), *error } });
    }
    setLastConfigSyncError(error);
}

void AppState::setLastConfigSyncError(const std::optional<QString> &error)
{
    if (m_lastConfigSyncError == error)
        return;
    m_lastConfigSyncError = error;
    Q_EMIT lastConfigSyncErrorChanged();
}

AppState::SyncResult AppState::syncedGatewayRoot(const Object &root, ConnectionMode mode, RemoteTransport transport,
    const QString &remoteTarget, const QString &remoteIdentity, const QString &remoteUrl, const QString &remoteToken,
    bool remoteTokenDirty, const QString &hostedEndpoint, const QString &hostedToken)
{
    Object gateway = objectAt(root, QStringLiteral("gateway"));
    bool changed = false;

    const QString modeKey = QStringLiteral("mode");
    std::optional<QString> wantedMode;
    if (mode == ConnectionMode::local)
        wantedMode = QStringLiteral("local");
    else if (mode == ConnectionMode::cloud || mode == ConnectionMode::remote)
        wantedMode = QStringLiteral("remote");
    const auto current = gateway.find(modeKey);
    if (!wantedMode) {
        if (current != gateway.end() && current->second.isString()) {
            gateway.erase(current);
            changed = true;
        }
    } else if (current == gateway.end() || !current->second.isString()
        || current->second.asString().trimmed() != *wantedMode) {
        gateway.insert_or_assign(modeKey, AnyCodable(*wantedMode));
        changed = true;
    }

    const QString remoteKey = QStringLiteral("remote");
    if (mode == ConnectionMode::remote) {
        const auto target = CommandResolver::parseSSHTarget(remoteTarget);
        const auto updated = updatedRemoteGatewayConfig(objectAt(gateway, remoteKey), transport, remoteUrl,
            target ? std::optional<QString>(target->host) : std::nullopt, remoteTarget, remoteIdentity, remoteToken,
            remoteTokenDirty);
        if (updated.changed) {
            gateway.insert_or_assign(remoteKey, AnyCodable(updated.root));
            changed = true;
        }
    } else if (mode == ConnectionMode::cloud) {
        Object remote = objectAt(gateway, remoteKey);
        bool remoteChanged = updateGatewayString(remote, QStringLiteral("transport"), QStringLiteral("direct"));
        const QString endpoint = hostedEndpoint.trimmed();
        if (endpoint.isEmpty()) {
            remoteChanged |= updateGatewayString(remote, QStringLiteral("url"), QString());
        } else if (const auto url = GatewayRemoteConfig::normalizeGatewayUrl(endpoint)) {
            remoteChanged |= updateGatewayString(remote, QStringLiteral("url"), url->toString(QUrl::FullyEncoded));
        }
        if (!hostedToken.isEmpty())
            remoteChanged |= updateGatewayString(remote, QStringLiteral("token"), hostedToken);
        if (remoteChanged) {
            gateway.insert_or_assign(remoteKey, AnyCodable(remote));
            changed = true;
        }
    }

    if (!changed)
        return { root, false };
    Object out = root;
    if (gateway.empty())
        out.erase(QStringLiteral("gateway"));
    else
        out.insert_or_assign(QStringLiteral("gateway"), AnyCodable(gateway));
    return { out, true };
}

AppState::SyncResult AppState::updatedRemoteGatewayConfig(const Object &remoteIn, RemoteTransport transport,
    const QString &remoteUrl, const std::optional<QString> &sshHost, const QString &remoteTarget,
    const QString &remoteIdentity, const QString &remoteToken, bool remoteTokenDirty)
{
    Object remote = remoteIn;
    bool changed = false;
    if (transport == RemoteTransport::direct) {
        changed |= updateGatewayString(remote, QStringLiteral("transport"), QStringLiteral("direct"));
        const QString trimmed = remoteUrl.trimmed();
        if (trimmed.isEmpty()) {
            changed |= updateGatewayString(remote, QStringLiteral("url"), QString());
        } else if (const auto url = GatewayRemoteConfig::normalizeGatewayUrl(trimmed)) {
            changed |= updateGatewayString(remote, QStringLiteral("url"), url->toString(QUrl::FullyEncoded));
        }
    } else {
        changed |= updateGatewayString(remote, QStringLiteral("transport"), QString());
        if (sshHost) {
            QString scheme = QStringLiteral("ws");
            int port = GatewayRemoteConfig::defaultGatewayPort;
            const auto existing = remote.find(QStringLiteral("url"));
            if (existing != remote.end() && existing->second.isString()
                && !existing->second.asString().trimmed().isEmpty()) {
                const QUrl url(existing->second.asString().trimmed());
                if (!url.scheme().isEmpty())
                    scheme = url.scheme();
                if (url.port() >= 0)
                    port = url.port();
            }
            QUrl built;
            built.setScheme(scheme);
            built.setHost(*sshHost);
            built.setPort(port);
            changed |= updateGatewayString(remote, QStringLiteral("url"), built.toString(QUrl::FullyEncoded));
        }
        changed |= updateGatewayString(remote, QStringLiteral("sshTarget"), CommandResolver::cleanTarget(remoteTarget));
        changed |= updateGatewayString(remote, QStringLiteral("sshIdentity"), remoteIdentity);
    }
    if (remoteTokenDirty)
        changed |= updateGatewayString(remote, QStringLiteral("token"), remoteToken);
    return { remote, changed };
}

bool AppState::updateGatewayString(Object &object, const QString &key, const QString &value)
{
    const QString trimmed = value.trimmed();
    const auto it = object.find(key);
    if (!trimmed.isEmpty()) {
        if (it != object.end() && it->second.isString() && it->second.asString() == trimmed)
            return false;
        object.insert_or_assign(key, AnyCodable(trimmed));
        return true;
    }
    if (it == object.end())
        return false;
    object.erase(it);
    return true;
}

void AppState::applyCloudGatewayDefaultsForOnboardingIfNeeded()
{
    if (m_connectionMode != ConnectionMode::unconfigured && !m_remoteUrl.trimmed().isEmpty())
        return;
    setConnectionMode(ConnectionMode::cloud);
    setRemoteTransport(RemoteTransport::direct);
    setRemoteUrl(HostedGateway::endpoint(*m_defaults));
    setRemoteToken(HostedGateway::token(*m_defaults));
    setRemoteTarget(QString());
    setRemoteIdentity(QString());
    syncGatewayConfigNow();
}

} // namespace vantrel
