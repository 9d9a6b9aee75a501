#include "Vantrel/Remote/TailscaleExposureSettings.h"

#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Gateway/GatewayLaunchAgentManager.h"
#include "Vantrel/Support/TextSupport.h"
#include "VantrelKit/Gateway/GatewayErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <stdexcept>

namespace vantrel {

using protocol::AnyCodable;

namespace GatewayTailscaleModes {

QString rawValue(GatewayTailscaleMode mode)
{
    switch (mode) {
    case GatewayTailscaleMode::off:
        return QStringLiteral("off");
    case GatewayTailscaleMode::serve:
        return QStringLiteral("serve");
    case GatewayTailscaleMode::funnel:
        return QStringLiteral("funnel");
    }
    return {};
}

std::optional<GatewayTailscaleMode> fromRaw(const QString &raw)
{
    for (const GatewayTailscaleMode mode : all) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

QString title(GatewayTailscaleMode mode)
{
    switch (mode) {
    case GatewayTailscaleMode::off:
        return QStringLiteral("Off");
    case GatewayTailscaleMode::serve:
        return QStringLiteral("Tailnet (Serve)");
    case GatewayTailscaleMode::funnel:
        return QStringLiteral("Public (Funnel)");
    }
    return {};
}

QString help(GatewayTailscaleMode mode)
{
    switch (mode) {
    case GatewayTailscaleMode::off:
        return QStringLiteral("No automatic Tailscale configuration.");
    case GatewayTailscaleMode::serve:
        return QStringLiteral("Tailnet-only HTTPS via Tailscale Serve.");
    case GatewayTailscaleMode::funnel:
        return QStringLiteral("Public HTTPS via Tailscale Funnel (requires auth).");
    }
    return {};
}

} // namespace GatewayTailscaleModes

namespace {

AnyCodable::Object objectAt(const AnyCodable::Object &parent, const QString &key)
{
    const auto it = parent.find(key);
    if (it == parent.end() || !it->second.isObject())
        return {};
    return it->second.asObject();
}

// The file as the user finds it: VANTREL_CONFIG_PATH or the state folder, home written "~".
QString savedMessage(bool restarting)
{
    const QString file = PathDisplaySupport::abbreviatingHome(VantrelPaths::configURL());
    return restarting ? QStringLiteral("Saved to %1. Restarting gateway\u2026").arg(file)
                      : QStringLiteral("Saved to %1. Restart the gateway to apply.").arg(file);
}

} // namespace

TailscaleExposureSettings::Dependencies TailscaleExposureSettings::Dependencies::live()
{
    Dependencies deps;
    deps.load = []() -> QCoro::Task<ConfigRoot> {
        ConfigRoot root = co_await ConfigStore::shared().load();
        // The local file stands in for an unreachable gateway as an empty root even when it
        // exists but does not parse: that must not count as an empty configuration.
        if (root.empty()) {
            const QString path = VantrelPaths::configURL();
            QFile file(path);
            if (file.exists()) {
                if (!file.open(QIODevice::ReadOnly))
                    throw std::runtime_error("cannot open " + path.toStdString());
                const QByteArray bytes = file.readAll();
                if (!bytes.trimmed().isEmpty() && !VantrelConfigFile::parseConfigData(bytes))
                    throw std::runtime_error(path.toStdString() + " is not valid JSON");
            }
        }
        co_return root;
    };
    deps.save = [](ConfigRoot root) -> QCoro::Task<void> {
        co_await ConfigStore::shared().save(std::move(root));
        // It may now hold a password: owner-only, whoever wrote it.
        const QString path = VantrelPaths::configURL();
        if (QFileInfo::exists(path))
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    };
    deps.restartGateway
        = []() -> QCoro::Task<void> { co_await GatewayLaunchAgentManager::kickstart(ToolContext::current()); };
    return deps;
}

TailscaleExposureSettings::TailscaleExposureSettings(Dependencies deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

void TailscaleExposureSettings::setConnection(ConnectionMode mode, bool isPaused)
{
    if (mode == m_connectionMode && isPaused == m_isPaused)
        return;
    m_connectionMode = mode;
    m_isPaused = isPaused;
    Q_EMIT changed();
}

QCoro::Task<void> TailscaleExposureSettings::loadConfig()
{
    if (m_hasLoaded || m_loading)
        co_return;
    m_loading = true;
    const QPointer<TailscaleExposureSettings> self(this);
    ConfigRoot root;
    try {
        root = co_await m_deps.load();
    } catch (...) {
        // Shown as the defaults; an apply reads again and refuses while it stays unreadable.
    }
    if (!self)
        co_return;
    const AnyCodable::Object gateway = objectAt(root, QStringLiteral("gateway"));
    const AnyCodable::Object tailscale = objectAt(gateway, QStringLiteral("tailscale"));
    const AnyCodable::Object auth = objectAt(gateway, QStringLiteral("auth"));
    const auto modeValue = tailscale.find(QStringLiteral("mode"));
    if (modeValue == tailscale.end() || !modeValue->second.isString())
        m_mode = GatewayTailscaleMode::serve;
    else
        m_mode = GatewayTailscaleModes::fromRaw(modeValue->second.asString()).value_or(GatewayTailscaleMode::off);
    const auto authMode = auth.find(QStringLiteral("mode"));
    const auto allow = auth.find(QStringLiteral("allowTailscale"));
    const auto password = auth.find(QStringLiteral("password"));
    m_password = password != auth.end() && password->second.isString() ? password->second.asString() : QString();
    if (m_mode == GatewayTailscaleMode::serve) {
        const std::optional<bool> allowValue = allow != auth.end() ? allow->second.boolValue() : std::nullopt;
        if (allowValue == false)
            m_requireCredentials = true;
        else
            m_requireCredentials = authMode != auth.end() && authMode->second.isString()
                && authMode->second.asString() == QLatin1String("password");
    } else {
        m_requireCredentials = false;
    }
    m_loading = false;
    m_hasLoaded = true;
    Q_EMIT changed();
}

QCoro::Task<void> TailscaleExposureSettings::chooseMode(GatewayTailscaleMode mode)
{
    if (!m_hasLoaded || mode == m_mode)
        co_return;
    m_mode = mode;
    Q_EMIT changed();
    co_await applySettings();
}

QCoro::Task<void> TailscaleExposureSettings::chooseRequireCredentials(bool required)
{
    if (!m_hasLoaded || required == m_requireCredentials)
        co_return;
    m_requireCredentials = required;
    Q_EMIT changed();
    co_await applySettings();
}

void TailscaleExposureSettings::editPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT changed();
}

bool TailscaleExposureSettings::passwordRequired(GatewayTailscaleMode mode, bool requireCredentialsForServe)
{
    return mode == GatewayTailscaleMode::funnel || (mode == GatewayTailscaleMode::serve && requireCredentialsForServe);
}

ConfigRoot TailscaleExposureSettings::buildTailscaleConfig(
    ConfigRoot root, GatewayTailscaleMode mode, bool requireCredentialsForServe, const QString &trimmedPassword)
{
    AnyCodable::Object gateway = objectAt(root, QStringLiteral("gateway"));
    AnyCodable::Object tailscale = objectAt(gateway, QStringLiteral("tailscale"));
    tailscale.insert_or_assign(QStringLiteral("mode"), AnyCodable(GatewayTailscaleModes::rawValue(mode)));
    gateway.insert_or_assign(QStringLiteral("tailscale"), AnyCodable(std::move(tailscale)));
    const bool hasAuth = gateway.find(QStringLiteral("auth")) != gateway.end();
    AnyCodable::Object auth = objectAt(gateway, QStringLiteral("auth"));
    if (mode == GatewayTailscaleMode::off) {
        // Tailscale identity no longer stands in for credentials; the rest of auth stays.
        if (hasAuth) {
            auth.erase(QStringLiteral("allowTailscale"));
            gateway.insert_or_assign(QStringLiteral("auth"), AnyCodable(std::move(auth)));
        }
    } else {
        gateway.insert_or_assign(QStringLiteral("bind"), AnyCodable(QStringLiteral("loopback")));
        if (passwordRequired(mode, requireCredentialsForServe)) {
            auth.insert_or_assign(QStringLiteral("allowTailscale"), AnyCodable(false));
            auth.insert_or_assign(QStringLiteral("mode"), AnyCodable(QStringLiteral("password")));
            auth.insert_or_assign(QStringLiteral("password"), AnyCodable(trimmedPassword));
        } else {
            auth.insert_or_assign(QStringLiteral("allowTailscale"), AnyCodable(true));
            auth.erase(QStringLiteral("mode"));
            auth.erase(QStringLiteral("password"));
        }
        gateway.insert_or_assign(QStringLiteral("auth"), AnyCodable(std::move(auth)));
    }
    root.insert_or_assign(QStringLiteral("gateway"), AnyCodable(std::move(gateway)));
    return root;
}

QCoro::Task<void> TailscaleExposureSettings::applySettings()
{
    if (!m_hasLoaded)
        co_return;
    const QPointer<TailscaleExposureSettings> self(this);
    m_validationMessage.reset();
    m_statusMessage.reset();
    const QString trimmed = m_password.trimmed();
    const GatewayTailscaleMode mode = m_mode;
    const bool require = m_requireCredentials;
    if (passwordRequired(mode, require) && trimmed.isEmpty()) {
        m_validationMessage = QStringLiteral("Password required for this mode.");
        Q_EMIT changed();
        co_return;
    }
    ++m_applying;
    Q_EMIT changed();

    std::optional<QString> failure;
    std::optional<ConfigRoot> root;
    try {
        root = co_await m_deps.load();
    } catch (...) {
        failure = QStringLiteral("Could not read the configuration, so nothing was saved: ")
            + GatewayErrors::describe(std::current_exception(), QStringLiteral("Unknown error"));
    }
    if (root) {
        try {
            co_await m_deps.save(buildTailscaleConfig(std::move(*root), mode, require, trimmed));
        } catch (...) {
            failure = GatewayErrors::describe(std::current_exception(), QStringLiteral("Unknown error"));
        }
    }
    if (!self)
        co_return;
    --m_applying;
    if (failure) {
        m_statusMessage = failure;
        Q_EMIT changed();
        co_return;
    }
    const bool restart = m_connectionMode == ConnectionMode::local && !m_isPaused;
    m_statusMessage = savedMessage(restart);
    Q_EMIT changed();
    if (restart)
        co_await m_deps.restartGateway();
}

} // namespace vantrel
