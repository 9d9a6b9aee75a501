#include "Vantrel/Onboarding/OnboardingConnectedServices.h"

#include "Vantrel/Account/AccountHttp.h"
#include "VantrelKit/Async/AsyncRace.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Net/LoopbackHost.h"
#include "VantrelProtocol/Json.h"

#include <QNetworkAccessManager>
#include <QPointer>

namespace vantrel {

namespace {

Logger telegramLog()
{
    return Logger::make(QStringLiteral("telegram"));
}

Logger integrationsLog()
{
    return Logger::make(QStringLiteral("onboarding.integrations"));
}

QUrl joined(const QString &base, const QString &path)
{
    const QUrl url(base + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return {};
    return url;
}

QNetworkRequest bearerRequest(const QUrl &url, const QString &token)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + token.toUtf8());
    // A redirect would carry the token to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// The body as a JSON object, read by the strict reader; none for anything else.
std::optional<protocol::AnyCodable> jsonObject(const QByteArray &body)
{
    std::optional<protocol::AnyCodable> value = protocol::Json::parse(body);
    if (!value || !value->isObject())
        return std::nullopt;
    return value;
}

// A member that is not a JSON Boolean counts as false, one that is not a string as none.
bool flagOf(const protocol::AnyCodable &object, const char *key)
{
    const protocol::AnyCodable *value = object.find(QLatin1StringView(key));
    return value && value->boolValue().value_or(false);
}

std::optional<QString> textOf(const protocol::AnyCodable &object, const char *key)
{
    const protocol::AnyCodable *value = object.find(QLatin1StringView(key));
    return value ? value->stringValue() : std::nullopt;
}

std::optional<QString> usernameOf(const protocol::AnyCodable &object)
{
    return textOf(object, "telegramUsername");
}

} // namespace

OnboardingConnectedServices::OnboardingConnectedServices(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_network(new QNetworkAccessManager(this))
{
}

OnboardingConnectedServices::~OnboardingConnectedServices()
{
    ++m_pollGeneration;
    wakePollWaits();
}

void OnboardingConnectedServices::wakePollWaits()
{
    const CancellationToken woken = std::exchange(m_pollWake, CancellationToken());
    woken.cancel();
}

OnboardingConnectedServices::TelegramBlock OnboardingConnectedServices::telegramBlock() const
{
    if (m_telegramConnected)
        return TelegramBlock::connected;
    if (m_pairingLink)
        return TelegramBlock::qrPairing;
    return TelegramBlock::connectButton;
}

QString OnboardingConnectedServices::telegramConnectedSubtitle() const
{
    if (m_telegramUsername && !m_telegramUsername->isEmpty())
        return QLatin1Char('@') + *m_telegramUsername;
    return QStringLiteral("Connected");
}

AccountEndpoints OnboardingConnectedServices::endpoints() const
{
    return m_deps.endpoints ? m_deps.endpoints() : AccountEndpoints::builtIn();
}

QUrl OnboardingConnectedServices::serviceUrl(const QString &path) const
{
    return joined(endpoints().serviceBase, path);
}

QUrl OnboardingConnectedServices::dashboardUrl() const
{
    return joined(endpoints().siteBase, QStringLiteral("/studio"));
}

QString OnboardingConnectedServices::dashboardDomain() const
{
    const QUrl site(endpoints().siteBase);
    return site.host().isEmpty() ? endpoints().siteBase : site.host();
}

bool OnboardingConnectedServices::isOpenable(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("tg"))
        return true;
    if (url.host().isEmpty())
        return false;
    return mayCarryToken(url);
}

bool OnboardingConnectedServices::mayCarryToken(const QUrl &url)
{
    return LoopbackHost::mayCarrySecret(url);
}

QString OnboardingConnectedServices::logExcerpt(const QByteArray &body)
{
    QString text = QString::fromUtf8(body.left(800)).left(200);
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return text;
}

bool OnboardingConnectedServices::open(const QUrl &url, const char *what)
{
    if (!url.isValid())
        return false;
    if (!isOpenable(url)) {
        telegramLog().warning(QStringLiteral("Refused to open %1 with scheme \"%2\"")
                                  .arg(QString::fromLatin1(what), logExcerpt(url.scheme().toUtf8())));
        return false;
    }
    return m_deps.openUrl && m_deps.openUrl(url);
}

bool OnboardingConnectedServices::openServicePath(const QString &path)
{
    return open(serviceUrl(path), "a connect page");
}

bool OnboardingConnectedServices::openDashboard()
{
    return open(dashboardUrl(), "the web dashboard");
}

bool OnboardingConnectedServices::openPairingLink()
{
    if (!m_pairingLink)
        return false;
    return open(QUrl(*m_pairingLink, QUrl::StrictMode), "a pairing link");
}

QCoro::Task<void> OnboardingConnectedServices::fetchIntegrationsStatus()
{
    const QPointer<OnboardingConnectedServices> self(this);
    ++m_integrationsLoading;
    Q_EMIT changed();
    // Every way out ends the loading state (also when the request is given up).
    const auto finish = [&self] {
        if (!self)
            return;
        --self->m_integrationsLoading;
        Q_EMIT self->changed();
    };
    std::optional<QString> token;
    if (m_deps.freshToken && signedIn()) {
        auto tokenTask = m_deps.freshToken();
        token = co_await std::move(tokenTask);
    }
    if (!self || !token) {
        finish();
        co_return;
    }
    const QUrl url = self->serviceUrl(QStringLiteral("/api/integrations/status?agentId=gateway"));
    if (!url.isValid() || !mayCarryToken(url)) {
        if (url.isValid())
            integrationsLog().warning(QStringLiteral("The account service address must use https"));
        finish();
        co_return;
    }
    const AccountHttp::Reply reply = co_await AccountHttp::send(
        *self->m_network, bearerRequest(url, *token), "GET", {}, self->m_deps.requestLimit);
    if (!self)
        co_return;
    if (reply.transportFailed || reply.status != 200) {
        finish();
        co_return;
    }
    const std::optional<protocol::AnyCodable> object = jsonObject(reply.body);
    if (!object) {
        finish();
        co_return;
    }
    self->m_integrations = IntegrationConnectionStatus(object->asObject());
    if (self->m_integrations.telegramConnected)
        self->m_telegramConnected = true;
    finish();
}

QCoro::Task<OnboardingConnectedServices::TelegramStatus> OnboardingConnectedServices::requestTelegramStatus(
    QString token)
{
    TelegramStatus result;
    const QUrl url = serviceUrl(QStringLiteral("/api/telegram/status"));
    if (!url.isValid() || !mayCarryToken(url))
        co_return result;
    result.sent = true;
    const AccountHttp::Reply reply
        = co_await AccountHttp::send(*m_network, bearerRequest(url, token), "GET", {}, m_deps.requestLimit);
    result.transportFailed = reply.transportFailed;
    result.status = reply.status;
    result.body = reply.body;
    co_return result;
}

bool OnboardingConnectedServices::signedIn() const
{
    return !m_deps.isSignedIn || m_deps.isSignedIn();
}

QCoro::Task<void> OnboardingConnectedServices::checkTelegramStatus()
{
    const QPointer<OnboardingConnectedServices> self(this);
    telegramLog().info(QStringLiteral("checkTelegramStatus called"));
    // Signed out there is no token to look for and nothing has failed.
    if (!signedIn()) {
        telegramLog().info(QStringLiteral("Not signed in; no Telegram status to check"));
        co_return;
    }
    std::optional<QString> token;
    if (m_deps.freshToken) {
        auto tokenTask = m_deps.freshToken();
        token = co_await std::move(tokenTask);
    }
    if (!self)
        co_return;
    if (!token) {
        // Signed out while the token was looked up: nothing failed either.
        if (self->signedIn())
            telegramLog().error(QStringLiteral("No auth token available (even after refresh attempt)"));
        else
            telegramLog().info(QStringLiteral("Not signed in; no Telegram status to check"));
        co_return;
    }
    telegramLog().info(QStringLiteral("Token ready, checking status\u2026"));
    const TelegramStatus answer = co_await self->requestTelegramStatus(*token);
    if (!self || !answer.sent)
        co_return;
    if (answer.transportFailed) {
        telegramLog().error(QStringLiteral("Request failed"));
        co_return;
    }
    telegramLog().info(QStringLiteral("HTTP %1").arg(answer.status));
    telegramLog().debug(QStringLiteral("Status reply: ") + logExcerpt(answer.body));
    if (answer.status != 200)
        co_return;
    const std::optional<protocol::AnyCodable> object = jsonObject(answer.body);
    if (!object)
        co_return;
    self->m_telegramConnected = flagOf(*object, "connected");
    self->m_telegramUsername = usernameOf(*object);
    Q_EMIT self->changed();
}

QCoro::Task<void> OnboardingConnectedServices::startTelegramPairing()
{
    if (m_pairingLoading)
        co_return;
    const QPointer<OnboardingConnectedServices> self(this);
    m_pairingLoading = true;
    m_pairingError.reset();
    Q_EMIT changed();
    const auto fail = [&self](const QString &text) {
        self->m_pairingError = text;
        self->m_pairingLoading = false;
        Q_EMIT self->changed();
    };
    std::optional<QString> token;
    if (m_deps.freshToken) {
        auto tokenTask = m_deps.freshToken();
        token = co_await std::move(tokenTask);
    }
    if (!self)
        co_return;
    if (!token) {
        fail(notSignedInError);
        co_return;
    }
    const QUrl url = self->serviceUrl(QStringLiteral("/api/telegram/pair"));
    if (!url.isValid() || !mayCarryToken(url)) {
        telegramLog().error(QStringLiteral("Pair request not sent: the account service address is not usable"));
        fail(pairingFailedError);
        co_return;
    }
    const AccountHttp::Reply reply = co_await AccountHttp::send(
        *self->m_network, bearerRequest(url, *token), "POST", {}, self->m_deps.requestLimit);
    if (!self)
        co_return;
    if (reply.transportFailed) {
        telegramLog().error(QStringLiteral("Pair request failed: ") + reply.errorText);
        fail(networkError);
        co_return;
    }
    if (reply.status == 200) {
        const std::optional<protocol::AnyCodable> object = jsonObject(reply.body);
        const std::optional<QString> link = object ? textOf(*object, "link") : std::nullopt;
        if (link) {
            self->m_pairingLink = *link;
            self->m_pairingLoading = false;
            const quint64 generation = ++self->m_pollGeneration;
            self->wakePollWaits();
            self->m_polling = true;
            self->m_pollAttemptsMade = 0;
            Q_EMIT self->changed();
            auto poll = self->pollTelegramStatus(generation);
            Q_UNUSED(poll);
            co_return;
        }
    }
    if (reply.status == 409) {
        self->m_telegramConnected = true;
        self->m_pairingLoading = false;
        Q_EMIT self->changed();
        co_return;
    }
    telegramLog().error(QStringLiteral("Pair failed HTTP %1").arg(reply.status));
    telegramLog().debug(QStringLiteral("Pair reply: ") + logExcerpt(reply.body));
    fail(pairingFailedError);
}

void OnboardingConnectedServices::stopPolling()
{
    if (!m_polling)
        return;
    ++m_pollGeneration;
    wakePollWaits();
    m_polling = false;
    // The link is of no use without the wait for it.
    m_pairingLink.reset();
    if (!m_telegramConnected)
        m_pairingError = pairingExpiredError;
    Q_EMIT changed();
}

QCoro::Task<void> OnboardingConnectedServices::pollTelegramStatus(quint64 generation)
{
    const QPointer<OnboardingConnectedServices> self(this);
    const auto current = [&self, generation] { return self && self->m_pollGeneration == generation; };
    const int attempts = m_deps.pollAttempts;
    const std::chrono::milliseconds interval = m_deps.pollInterval;
    const CancellationToken wake = m_pollWake;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!current())
            co_return;
        co_await AsyncRace::sleep(interval, wake);
        if (!current())
            co_return;
        ++self->m_pollAttemptsMade;
        std::optional<QString> token;
        if (self->m_deps.freshToken) {
            auto tokenTask = self->m_deps.freshToken();
            token = co_await std::move(tokenTask);
        }
        if (!current())
            co_return;
        if (!token)
            continue;
        const TelegramStatus answer = co_await self->requestTelegramStatus(*token);
        if (!current())
            co_return;
        if (!answer.sent || answer.transportFailed || answer.status != 200)
            continue;
        const std::optional<protocol::AnyCodable> object = jsonObject(answer.body);
        if (!object)
            continue;
        if (flagOf(*object, "connected")) {
            self->m_telegramConnected = true;
            self->m_telegramUsername = usernameOf(*object);
            self->m_pairingLink.reset();
            self->m_polling = false;
            ++self->m_pollGeneration;
            Q_EMIT self->changed();
            co_return;
        }
    }
    // Every attempt used without a connection: the link has expired.
    if (current())
        self->stopPolling();
}

} // namespace vantrel
