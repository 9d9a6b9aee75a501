#include "Vantrel/Account/SignInFlow.h"

#include "Vantrel/Account/AccountEndpoints.h"
#include "Vantrel/Account/AuthCallbackServer.h"
#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Account/SignInAttempts.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Logging/Logger.h"

#include <QPointer>

namespace vantrel {

namespace {

QCoro::Task<void> completeSignIn(QPointer<SignInFlow> flow, AuthStore *store, AuthCallbackServer::AuthResult result,
    std::function<void()> applyCloudGatewayDefaults, std::function<void()> done)
{
    if (store)
        co_await store->signIn(result.token, result.email, result.uid, result.refreshToken);
    if (!flow)
        co_return;
    if (applyCloudGatewayDefaults)
        applyCloudGatewayDefaults();
    done();
}

} // namespace

SignInFlow::SignInFlow(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.defaults)
        m_deps.defaults = std::make_shared<UserDefaults>();
    // The listener gave up waiting: the page offers its buttons again.
    if (m_deps.server)
        connect(m_deps.server, &AuthCallbackServer::closedUnused, this, [this] {
            if (m_deps.attempts)
                m_deps.attempts->cancel();
            setWaiting(false);
        });
}

SignInFlow::~SignInFlow() = default;

void SignInFlow::setWaiting(bool waiting)
{
    if (!waiting) {
        m_link.clear();
        setBrowserUnavailable(false);
    }
    if (m_waiting == waiting)
        return;
    m_waiting = waiting;
    Q_EMIT authWaitingForBrowserChanged();
}

void SignInFlow::setBrowserUnavailable(bool unavailable)
{
    if (m_browserUnavailable == unavailable)
        return;
    m_browserUnavailable = unavailable;
    Q_EMIT browserUnavailableChanged();
}

void SignInFlow::startAuthFlow(bool signUp)
{
    if (m_deps.setShouldContinueAfterSignIn)
        m_deps.setShouldContinueAfterSignIn(true);
    if (!m_deps.server || !m_deps.attempts)
        return;
    const QString state = m_deps.attempts->begin();
    QPointer<SignInFlow> self(this);
    const quint16 port = m_deps.server->start([self](const AuthCallbackServer::AuthResult &result) {
        if (!self)
            return;
        runDetached(completeSignIn(self, self->m_deps.store, result, self->m_deps.applyCloudGatewayDefaults,
                        [self] {
                            if (self)
                                self->setWaiting(false);
                        }),
            QStringLiteral("Account: complete sign-in"));
    });
    if (port == 0) {
        m_deps.attempts->cancel();
        return;
    }
    const QUrl page = signInPageUrl(AccountEndpoints::current(*m_deps.defaults).siteBase, port, signUp, state);
    const quint64 attempt = ++m_attempt;
    setBrowserUnavailable(false);
    m_link = page;
    setWaiting(true);
    if (!page.isValid())
        return;
    const Logger log = Logger::make(QStringLiteral("auth"));
    log.debug(QStringLiteral("opening the sign-in page"), { { QStringLiteral("url"), page.toString() } });
    const auto failed = [self, attempt] {
        if (!self || attempt != self->m_attempt || !self->m_waiting)
            return;
        Logger::make(QStringLiteral("auth"))
            .warning(QStringLiteral("no browser opened for sign-in; the page offers the link"));
        self->setBrowserUnavailable(true);
    };
    if (!m_deps.openUrl || !m_deps.openUrl(page, failed))
        failed();
}

void SignInFlow::cancel()
{
    if (m_deps.setShouldContinueAfterSignIn)
        m_deps.setShouldContinueAfterSignIn(false);
    if (m_deps.server)
        m_deps.server->stop();
    if (m_deps.attempts)
        m_deps.attempts->cancel();
    setWaiting(false);
}

QUrl SignInFlow::signInPageUrl(const QString &siteBase, quint16 port, bool signUp, const QString &state)
{
    const QString callback = QStringLiteral("http://localhost:%1/auth/callback").arg(port);
    // What a query component may hold stays as it is (RFC 3986); the rest is escaped.
    const QByteArray encoded = QUrl::toPercentEncoding(callback, "!$&'()*+,;=:@/?");
    const QString text = siteBase + (signUp ? QStringLiteral("/auth/signup") : QStringLiteral("/auth/login"))
        + QStringLiteral("?callback=") + QString::fromLatin1(encoded) + QStringLiteral("&source=mac-app&state=")
        + QString::fromLatin1(QUrl::toPercentEncoding(state));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return {};
    return url;
}

} // namespace vantrel
