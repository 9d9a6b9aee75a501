#include "DeepLinkHandler.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "DeepLinkAgentPolicy.h"

#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/DeepLinks/DeepLinkParser.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Security/GenericPasswordKeychainStore.h"

#include <QDateTime>
#include <QPointer>
#include <QScopeGuard>
#include <QUuid>

#include <sodium.h>

#include <algorithm>

namespace vantrel {

namespace {

constexpr int maxUrlShown = 500;
constexpr int maxUnreadableShown = 160;
constexpr int mainSessionKeyTimeoutMs = 15000;

const QString keychainService = QStringLiteral("ai.vantrel.deeplink");
const QString keychainAccount = QStringLiteral("vantrel.deepLinkKey");

Logger logger()
{
    return Logger::make(QStringLiteral("DeepLink"));
}

// The URL for logs: no user info, no query (a link's query carries its message and key).
QString loggableUrl(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

// A link that could not be read, for logs: its length and its start, up to any query, fragment
// or user info (those may carry a message, a key or a password).
QString loggableText(const QString &link)
{
    qsizetype end = std::min<qsizetype>(link.size(), 40);
    for (const QChar stop : { QLatin1Char('?'), QLatin1Char('#'), QLatin1Char('@') }) {
        const qsizetype at = link.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    return DeepLinkHandler::shownLink(link.left(end)) + QStringLiteral(" (") + QString::number(link.size())
        + QStringLiteral(" characters)");
}

class KeychainKeyStore final : public DeepLinkKeyStore
{
public:
    QCoro::Task<std::optional<QString>> load() override
    {
        return GenericPasswordKeychainStore::loadString(keychainService, keychainAccount);
    }
    QCoro::Task<bool> save(QString key) override
    {
        return GenericPasswordKeychainStore::saveString(key, keychainService, keychainAccount);
    }
};

// Until the application wires the gateway, links are answered with a notice.
class UnwiredEnvironment final : public DeepLinkEnvironment
{
public:
    bool isPaused() override { return false; }
    bool isLocalMode() override { return false; }
    void activateLocalGateway() override { }
    QCoro::Task<QString> mainSessionKey(int) override { co_return QStringLiteral("main"); }
    QCoro::Task<std::pair<bool, QString>> sendAgent(DeepLinkAgentTurn) override
    {
        co_return std::pair<bool, QString> { false, QStringLiteral("gateway not configured") };
    }
    void presentAlert(const QString &, const QString &, std::function<void()> closed) override
    {
        if (closed)
            closed();
    }
    QCoro::Task<bool> confirm(QString, QString) override { co_return false; }
    void openExternally(const QUrl &) override { }
};

} // namespace

std::shared_ptr<DeepLinkKeyStore> DeepLinkKeyStore::keychain()
{
    return std::make_shared<KeychainKeyStore>();
}

DeepLinkHandler::DeepLinkHandler(std::shared_ptr<DeepLinkEnvironment> environment,
    std::shared_ptr<DeepLinkKeyStore> keys, std::function<qint64()> nowMs, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_keys(std::move(keys))
    , m_nowMs(std::move(nowMs))
    , m_gate([this] { return m_nowMs(); })
{
    if (!m_environment)
        m_environment = std::make_shared<UnwiredEnvironment>();
    if (!m_keys)
        m_keys = DeepLinkKeyStore::keychain();
    if (!m_nowMs)
        m_nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

DeepLinkHandler::~DeepLinkHandler() = default;

DeepLinkHandler &DeepLinkHandler::shared()
{
    return SharedInstance<DeepLinkHandler>::get();
}

QString DeepLinkHandler::generateRandomKey()
{
    QByteArray bytes(32, Qt::Uninitialized);
    // libsodium's generator cannot fail once initialised; it aborts rather than return weak bytes.
    if (sodium_init() < 0)
        qFatal("random source unavailable");
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

const QString &DeepLinkHandler::canvasUnattendedKey()
{
    static const QString key = generateRandomKey();
    return key;
}

bool DeepLinkHandler::keysMatch(const QString &given, const QString &expected)
{
    const QByteArray a = given.toUtf8();
    const QByteArray b = expected.toUtf8();
    if (a.size() != b.size() || b.isEmpty())
        return false;
    return sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QCoro::Task<QString> DeepLinkHandler::expectedKey()
{
    if (m_sessionKey) {
        // A copy: co_return moves from the object it names, and the key must stay known.
        QString key = *m_sessionKey;
        co_return key;
    }
    // Two links arriving together must not each make and store a different key.
    if (const auto lookup = m_keyLookup) {
        const QString key = co_await lookup->wait();
        co_return key;
    }
    QPointer<DeepLinkHandler> self(this);
    const auto keys = m_keys;
    const auto lookup = AsyncPromise<QString>::create();
    m_keyLookup = lookup;
    QString key;
    bool sessionOnly = false;
    const auto stored = co_await keys->load();
    if (stored && !stored->isEmpty()) {
        key = *stored;
    } else {
        key = generateRandomKey();
        const bool saved = co_await keys->save(key);
        if (!saved) {
            // Never written in the clear: without a keyring the key lasts for this session.
            logger().warning(QStringLiteral("deep link key kept for this session only: keychain unavailable"));
            sessionOnly = true;
        }
    }
    if (self) {
        if (sessionOnly)
            self->m_sessionKey = key;
        if (self->m_keyLookup == lookup)
            self->m_keyLookup.reset();
    }
    lookup->resolve(key);
    co_return key;
}

QString DeepLinkHandler::shownLink(const QString &link)
{
    qsizetype end = std::min<qsizetype>(link.size(), maxUnreadableShown);
    // Never half a surrogate pair.
    if (end < link.size() && end > 0 && link.at(end - 1).isHighSurrogate())
        --end;
    QString shown = link.left(end);
    // Line breaks would reshape the notice and direction marks reorder what it shows.
    for (QChar &c : shown) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            c = QChar(QChar::ReplacementCharacter);
    }
    if (end < link.size())
        shown += QChar(0x2026);
    return shown;
}

QCoro::Task<void> DeepLinkHandler::notify(QString title, QString message)
{
    if (!m_gate.tryOpen(m_linkInTurn)) {
        logger().info(QStringLiteral("link notice not shown, another prompt was shown just now: ") + title);
        co_return;
    }
    QPointer<DeepLinkHandler> self(this);
    const auto closed = AsyncPromise<bool>::create();
    m_environment->presentAlert(title, message, [closed] { closed->resolve(true); });
    // The next link waits until the notice is gone, and the spacing counts from then.
    co_await closed->wait();
    if (self)
        self->m_gate.close();
}

QCoro::Task<void> DeepLinkHandler::tellUnreadable(QString link, QString logged, bool tooLong)
{
    logger().warning(
        QStringLiteral("link not opened: ") + (tooLong ? QStringLiteral("too long: ") : QString()) + logged);
    const QString text = tooLong ? tr("This link is too long for Vantrel to read:\n\n%1").arg(shownLink(link))
                                 : tr("This link is not one Vantrel can open:\n\n%1").arg(shownLink(link));
    co_await notify(tr("Link not opened"), text);
}

QCoro::Task<void> DeepLinkHandler::inTurn(std::function<QCoro::Task<void>()> step, QString what)
{
    if (m_waiting >= maxWaitingLinks) {
        logger().warning(QStringLiteral("link dropped, too many links wait: ") + what);
        co_return;
    }
    QPointer<DeepLinkHandler> self(this);
    const auto mine = AsyncPromise<bool>::create();
    const std::shared_ptr<AsyncPromise<bool>> before = std::exchange(m_lastTurn, mine);
    // Settled however this link ends, so that the next one is never left waiting.
    const auto done = qScopeGuard([mine] { mine->resolve(true); });
    if (before) {
        ++m_waiting;
        co_await before->wait();
        if (!self)
            co_return;
        --m_waiting;
    }
    m_linkInTurn = ++m_links;
    co_await step();
}

QCoro::Task<void> DeepLinkHandler::handleText(QString link)
{
    QPointer<DeepLinkHandler> self(this);
    const QString what = loggableText(link);
    // Named first: a lambda made inside a co_await expression (docs/coroutines.md, rule 3).
    std::function<QCoro::Task<void>()> step = [self, link]() -> QCoro::Task<void> {
        if (self)
            co_await self->handleTextInTurn(link);
    };
    co_await inTurn(std::move(step), what);
}

QCoro::Task<void> DeepLinkHandler::handle(QUrl url)
{
    QPointer<DeepLinkHandler> self(this);
    const QString what = loggableUrl(url);
    std::function<QCoro::Task<void>()> step = [self, url]() -> QCoro::Task<void> {
        if (self)
            co_await self->handleInTurn(url);
    };
    co_await inTurn(std::move(step), what);
}

QCoro::Task<void> DeepLinkHandler::openExternally(QUrl url)
{
    QPointer<DeepLinkHandler> self(this);
    // Only the scheme is logged: a mail link carries addresses and text.
    const QString what = url.scheme() + QLatin1Char(':');
    std::function<QCoro::Task<void>()> step = [self, url, what]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        if (!self->m_gate.tryOpen(self->m_linkInTurn)) {
            logger().info(QStringLiteral("link not handed to the system, another prompt was shown just now: ") + what);
            co_return;
        }
        // The opener's window is the system's, and nothing says when it closes: the spacing
        // counts from the hand-over.
        self->m_environment->openExternally(url);
        self->m_gate.close();
    };
    co_await inTurn(std::move(step), what);
}

QCoro::Task<void> DeepLinkHandler::handleTextInTurn(QString link)
{
    if (link.size() > maxLinkChars) {
        co_await tellUnreadable(link, loggableText(link), true);
        co_return;
    }
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid()) {
        co_await tellUnreadable(link, loggableText(link), false);
        co_return;
    }
    co_await handleInTurn(url);
}

QCoro::Task<void> DeepLinkHandler::handleInTurn(QUrl url)
{
    const auto route = DeepLinkParser::parse(url);
    if (!route) {
        co_await tellUnreadable(url.toString(QUrl::FullyEncoded), loggableUrl(url), false);
        co_return;
    }
    if (m_environment->isPaused()) {
        co_await notify(QStringLiteral("Vantrel is paused"), QStringLiteral("Unpause Vantrel to run agent actions."));
        co_return;
    }
    if (const auto *agent = std::get_if<AgentDeepLink>(&*route)) {
        co_await handleAgent(*agent, url);
        co_return;
    }
    // A gateway link is for the phone apps: this app connects through its own settings.
    co_await tellUnreadable(url.toString(QUrl::FullyEncoded), loggableUrl(url), false);
}

QCoro::Task<void> DeepLinkHandler::handleAgent(AgentDeepLink link, QUrl originalUrl)
{
    QPointer<DeepLinkHandler> self(this);
    auto environment = m_environment;
    const QString message = link.message.trimmed();
    const int length = DeepLinkAgentPolicy::characterCount(message);
    if (length > DeepLinkAgentPolicy::maxMessageChars) {
        co_await notify(QStringLiteral("Deep link too large"), QStringLiteral("Message exceeds 20,000 characters."));
        co_return;
    }

    bool allowUnattended = false;
    if (link.key && keysMatch(*link.key, canvasUnattendedKey()))
        allowUnattended = true;
    else {
        const QString persistent = co_await expectedKey();
        if (!self)
            co_return;
        allowUnattended = link.key && keysMatch(*link.key, persistent);
    }

    if (!allowUnattended) {
        if (!m_gate.mayOpen(m_linkInTurn)) {
            logger().debug(QStringLiteral("throttling deep link prompt"));
            co_return;
        }
        // A refused long message takes its turn at the gate too: its notice.
        if (length > DeepLinkAgentPolicy::maxUnkeyedConfirmChars) {
            const DeepLinkAgentPolicy::ValidationError error { DeepLinkAgentPolicy::maxUnkeyedConfirmChars, length };
            co_await notify(QStringLiteral("Deep link blocked"), error.message());
            co_return;
        }
        m_gate.tryOpen(m_linkInTurn);
        QString urlText = originalUrl.toString(QUrl::FullyEncoded);
        if (urlText.size() > maxUrlShown)
            urlText = urlText.left(maxUrlShown) + QChar(0x2026);
        const QString text
            = QStringLiteral("Run the agent with this message?\n\n") + message + QStringLiteral("\n\nURL:\n") + urlText;
        const bool confirmed = co_await environment->confirm(QStringLiteral("Run Vantrel agent?"), text);
        if (!self)
            co_return;
        m_gate.close();
        if (!confirmed)
            co_return;
    }

    if (environment->isLocalMode())
        environment->activateLocalGateway();

    const auto delivery = DeepLinkAgentPolicy::effectiveDelivery(link, allowUnattended);
    DeepLinkAgentTurn turn;
    turn.message = message;
    const QString givenSession = link.sessionKey.value_or(QString()).trimmed();
    // Not a conditional expression (docs/coroutines.md, rule 4).
    if (givenSession.isEmpty())
        turn.sessionKey = co_await environment->mainSessionKey(mainSessionKeyTimeoutMs);
    else
        turn.sessionKey = givenSession;
    const QString thinking = link.thinking.value_or(QString()).trimmed();
    if (!thinking.isEmpty())
        turn.thinking = thinking;
    turn.deliver = delivery.deliver;
    turn.to = delivery.to;
    turn.channel = delivery.channel;
    turn.timeoutSeconds = link.timeoutSeconds;
    turn.idempotencyKey = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    const auto [ok, error] = co_await environment->sendAgent(turn);
    if (!ok && self) {
        const QString shown = error.isEmpty() ? QStringLiteral("agent request failed") : error;
        co_await self->notify(QStringLiteral("Agent request failed"), shown);
    }
}

} // namespace vantrel
