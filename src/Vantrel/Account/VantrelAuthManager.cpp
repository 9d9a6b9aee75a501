#include "Vantrel/Account/VantrelAuthManager.h"

#include "Vantrel/Account/AccountEndpoints.h"
#include "Vantrel/Account/AccountHttp.h"
#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Account/SignInAttempts.h"
#include "Vantrel/Platform/UserDefaults.h"

#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelProtocol/Json.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace vantrel {

namespace {

Logger vantrelAuthManagerLogger()
{
    return Logger::make(QStringLiteral("Auth"));
}

constexpr std::chrono::milliseconds fallbackRefreshLimit { 5000 };
constexpr std::chrono::milliseconds statusLimit { 8000 };

QNetworkRequest statusRequest(const QUrl &url, const QString &token)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + token.toUtf8());
    return request;
}

} // namespace

VantrelAuthManager::VantrelAuthManager(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    if (!m_deps.defaults)
        m_deps.defaults = std::make_shared<UserDefaults>();
    if (m_deps.store) {
        connect(m_deps.store, &AuthStore::signedIn, this,
            [this](const QString &token, const std::optional<QString> &refresh, const QString &email,
                const QString &uid) { syncFromAuthStore(token, refresh, email, uid); });
        connect(m_deps.store, &AuthStore::signedOut, this, [this] { resetToSignedOut(); });
    }
    if (m_deps.followApplicationState) {
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    applicationBecameActive();
            });
        }
    }
}

VantrelAuthManager::~VantrelAuthManager() = default;

VantrelAuthManager &VantrelAuthManager::shared()
{
    return SharedInstance<VantrelAuthManager>::get();
}

void VantrelAuthManager::applyHydratedState(const VantrelHydratedAuthState &state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT changed();
}

void VantrelAuthManager::setIdToken(const std::optional<QString> &token)
{
    if (m_state.idToken == token)
        return;
    m_state.idToken = token;
    Q_EMIT changed();
}

QCoro::Task<void> VantrelAuthManager::hydrateFromAuthStore()
{
    if (!m_deps.store)
        co_return;
    QPointer<VantrelAuthManager> self(this);
    const quint64 generation = m_deps.store->generation();
    const std::optional<StoredAuthSnapshot> snapshot = co_await m_deps.store->currentSnapshot();
    if (!self || self->m_deps.store->generation() != generation)
        co_return;
    if (!snapshot) {
        self->applyHydratedState({});
        co_return;
    }
    self->applyHydratedState({ true, snapshot->email, snapshot->uid, snapshot->token, snapshot->refreshToken });
    self->startRefresh();
}

void VantrelAuthManager::syncFromAuthStore(
    const QString &token, const std::optional<QString> &refreshToken, const QString &email, const QString &uid)
{
    applyHydratedState({ true, email, uid, token, refreshToken });
    startRefresh();
}

void VantrelAuthManager::startRefresh()
{
    runDetached(refreshAccount(), QStringLiteral("Account: refresh the account"));
}

void VantrelAuthManager::resetToSignedOut()
{
    const bool namesOrFlags = m_userFirstName || m_userDisplayName || m_integrations != IntegrationConnectionStatus();
    m_userFirstName.reset();
    m_userDisplayName.reset();
    m_integrations = {};
    if (m_state != VantrelHydratedAuthState()) {
        applyHydratedState({});
    } else if (namesOrFlags) {
        Q_EMIT changed();
    }
}

QCoro::Task<void> VantrelAuthManager::signOut()
{
    resetToSignedOut();
    if (m_deps.store && m_deps.store->isSignedIn()) {
        co_await m_deps.store->signOut();
        co_return;
    }
    vantrelAuthManagerLogger().info(QStringLiteral("User signed out"));
}

void VantrelAuthManager::applicationBecameActive()
{
    if (m_state.isSignedIn)
        startRefresh();
}

QCoro::Task<void> VantrelAuthManager::refreshAccount()
{
    QPointer<VantrelAuthManager> self(this);
    AuthStore *store = m_deps.store;
    if (!store)
        co_return;
    const quint64 generation = store->generation();
    const auto stale = [&self, generation] { return !self || self->m_deps.store->generation() != generation; };
    std::optional<QString> token = co_await store->freshToken();
    if (stale()) {
        if (self)
            Q_EMIT self->accountRefreshFinished();
        co_return;
    }
    if (!token) {
        const std::optional<QString> refresh = co_await store->loadRefreshToken();
        if (refresh && !stale()) {
            const AccountEndpoints endpoints = AccountEndpoints::current(*self->m_deps.defaults);
            const AccountHttp::TokenRefresh renewed
                = co_await AccountHttp::refreshIdToken(*self->m_network, endpoints, *refresh, fallbackRefreshLimit);
            if (renewed.idToken && !stale()) {
                co_await store->storeToken(*renewed.idToken);
                vantrelAuthManagerLogger().debug(QStringLiteral("Refreshed token via Firebase REST API fallback"));
                token = renewed.idToken;
            }
        }
    }
    if (stale()) {
        if (self)
            Q_EMIT self->accountRefreshFinished();
        co_return;
    }
    if (!token) {
        if (store->isSignedIn())
            vantrelAuthManagerLogger().debug(
                QStringLiteral("Token refresh failed; keeping session alive with cached data"));
        else
            self->resetToSignedOut();
        Q_EMIT self->accountRefreshFinished();
        co_return;
    }
    const std::optional<StoredAuthSnapshot> snapshot = co_await store->currentSnapshot();
    if (stale()) {
        if (self)
            Q_EMIT self->accountRefreshFinished();
        co_return;
    }
    if (snapshot)
        self->applyHydratedState({ true, snapshot->email, snapshot->uid, snapshot->token, snapshot->refreshToken });
    else
        self->setIdToken(token);
    co_await self->fetchIntegrationStatus(generation);
    if (stale()) {
        if (self)
            Q_EMIT self->accountRefreshFinished();
        co_return;
    }
    if (self->m_deps.installDefaultSkills)
        self->m_deps.installDefaultSkills();
    Q_EMIT self->accountRefreshFinished();
}

QCoro::Task<void> VantrelAuthManager::fetchIntegrationStatus(quint64 generation)
{
    QPointer<VantrelAuthManager> self(this);
    AuthStore *store = m_deps.store;
    const auto stale = [&self, generation] { return !self || self->m_deps.store->generation() != generation; };
    const AccountEndpoints endpoints = AccountEndpoints::current(*m_deps.defaults);
    const QUrl url = endpoints.integrationStatusUrl();
    if (!url.isValid())
        co_return;
    std::optional<QString> token = co_await store->freshToken();
    if (stale())
        co_return;
    if (!token)
        token = self->m_state.idToken;
    if (!token)
        co_return;
    self->setIdToken(token);
    AccountHttp::Reply reply
        = co_await AccountHttp::send(*self->m_network, statusRequest(url, *token), "GET", {}, statusLimit);
    if (stale())
        co_return;
    if (reply.transportFailed) {
        vantrelAuthManagerLogger().debug(QStringLiteral("Failed to fetch integration status: ") + reply.errorText);
        co_return;
    }
    if (reply.status == 401) {
        const std::optional<QString> refresh = co_await store->loadRefreshToken();
        if (stale() || !refresh)
            co_return;
        vantrelAuthManagerLogger().debug(QStringLiteral("Integration status 401 — retrying with fresh token"));
        const AccountHttp::TokenRefresh renewed
            = co_await AccountHttp::refreshIdToken(*self->m_network, endpoints, *refresh, fallbackRefreshLimit);
        if (stale() || !renewed.idToken)
            co_return;
        co_await store->storeToken(*renewed.idToken);
        if (stale())
            co_return;
        self->setIdToken(renewed.idToken);
        reply = co_await AccountHttp::send(
            *self->m_network, statusRequest(url, *renewed.idToken), "GET", {}, statusLimit);
        if (stale())
            co_return;
        if (reply.transportFailed) {
            vantrelAuthManagerLogger().debug(QStringLiteral("Failed to fetch integration status: ") + reply.errorText);
            co_return;
        }
    }
    if (reply.status != 200)
        co_return;
    protocol::JsonError error;
    const std::optional<protocol::AnyCodable> body = protocol::Json::parse(reply.body, &error);
    if (!body) {
        vantrelAuthManagerLogger().debug(QStringLiteral("Failed to fetch integration status: ") + error.message);
        co_return;
    }
    if (!body->isObject())
        co_return;
    self->applyIntegrationStatus(IntegrationConnectionStatus(body->asObject()));
}

void VantrelAuthManager::applyIntegrationStatus(const IntegrationConnectionStatus &status)
{
    if (m_integrations == status)
        return;
    m_integrations = status;
    Q_EMIT changed();
}

std::map<QString, QString> VantrelAuthManager::queryParams(const QString &query)
{
    std::map<QString, QString> items;
    if (query.isEmpty())
        return items;
    for (const QString &item : query.split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        items[QUrl::fromPercentEncoding(item.left(equals).toUtf8())]
            = QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return items;
}

std::optional<QString> VantrelAuthManager::authCallbackQuery(const QString &link)
{
    // Compared on the text as received: scheme and host are case-sensitive here.
    static const QString prefix = QStringLiteral("vantrel://auth/callback");
    if (!link.startsWith(prefix))
        return std::nullopt;
    QString rest = link.mid(prefix.size());
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.truncate(hash);
    if (rest.isEmpty())
        return QString();
    if (!rest.startsWith(QLatin1Char('?')))
        return std::nullopt;
    return rest.mid(1);
}

bool VantrelAuthManager::handleAuthCallback(const QString &link)
{
    const std::optional<QString> query = authCallbackQuery(link);
    if (!query)
        return false;
    const std::map<QString, QString> params = queryParams(*query);
    const auto value = [&params](const char *name) -> std::optional<QString> {
        const auto it = params.find(QString::fromLatin1(name));
        if (it == params.end())
            return std::nullopt;
        return it->second;
    };
    const auto idToken = value("idToken");
    const auto refreshToken = value("refreshToken");
    const auto email = value("email");
    const auto uid = value("uid");
    if (!idToken || !refreshToken || !email || !uid) {
        vantrelAuthManagerLogger().error(QStringLiteral("Auth callback missing required parameters"));
        return true;
    }
    const auto state = value("state");
    if (!m_deps.attempts || !state || !m_deps.attempts->consume(*state)) {
        vantrelAuthManagerLogger().error(QStringLiteral("Auth callback refused: no pending sign-in with that state"));
        return true;
    }
    vantrelAuthManagerLogger().info(QStringLiteral("Auth callback received for ") + *email);
    if (m_deps.store)
        runDetached(
            m_deps.store->signIn(*idToken, *email, *uid, *refreshToken), QStringLiteral("Account: store the sign-in"));
    return true;
}

} // namespace vantrel
