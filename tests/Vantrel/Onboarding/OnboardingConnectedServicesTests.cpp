// The onboarding's connected services against the development account service over loopback:
// the integration status ("agentId=gateway", no retry on 401), the Telegram status check, the
// pairing request and its answers, the poll (short interval) to success, expiry and
// replacement, the links that may be opened, the token's destinations, and the QR code.

#include "Vantrel/Onboarding/OnboardingConnectedServices.h"
#include "Vantrel/Onboarding/QrCodeMatrix.h"

#include "../Account/AccountTestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>

#include <QCoro/QCoroNetworkReply>

#include <gtest/gtest.h>

using namespace vantrel;
using test::AccountBench;
using test::runVoidTask;
using test::waitUntil;
using Services = OnboardingConnectedServices;
using DevAccountServiceReply = devgateway::DevAccountService::ScriptedReply;

namespace {

struct OnboardingConnectedServicesRig
{
    AccountBench bench { false };
    QList<QUrl> opened;
    std::unique_ptr<Services> services;
    QString token;

    explicit OnboardingConnectedServicesRig(bool signedIn = true, int pollAttempts = 200)
    {
        if (signedIn) {
            const auto session = bench.service.issueSession();
            token = session.idToken;
            EXPECT_TRUE(runVoidTask(bench.store->signIn(
                session.idToken, QStringLiteral("a@b.c"), QStringLiteral("u"), session.refreshToken)));
        }
        services = std::make_unique<Services>(make(pollAttempts));
    }

    Services::Dependencies make(int pollAttempts)
    {
        Services::Dependencies deps;
        AuthStore *store = bench.store.get();
        deps.freshToken = [store] { return store->freshToken(); };
        std::shared_ptr<UserDefaults> defaults = bench.defaults;
        deps.endpoints = [defaults] { return AccountEndpoints::current(*defaults); };
        deps.openUrl = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        deps.pollInterval = std::chrono::milliseconds(5);
        deps.pollAttempts = pollAttempts;
        return deps;
    }

    qsizetype statusRequests() const { return bench.service.requestsTo(QStringLiteral("/api/telegram/status")).size(); }

    // Visits a pairing link as the phone would.
    int visit(const QString &link)
    {
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(link)));
        waitUntil([reply] { return reply->isFinished(); });
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }
};

} // namespace

TEST(OnboardingConnectedServices, IntegrationStatusIsAskedForTheGatewayAgent)
{
    OnboardingConnectedServicesRig rig;
    rig.bench.service.integrationFlags = QJsonObject { { QStringLiteral("gmailConnected"), true } };
    ASSERT_TRUE(runVoidTask(rig.services->fetchIntegrationsStatus()));
    const auto requests = rig.bench.service.requestsTo(QStringLiteral("/api/integrations/status"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).method, QByteArray("GET"));
    EXPECT_EQ(requests.at(0).query, QStringLiteral("agentId=gateway"));
    EXPECT_EQ(requests.at(0).headers.value("authorization"), "Bearer " + rig.token.toUtf8());
    EXPECT_TRUE(rig.services->integrationsStatus().gmailConnected);
    EXPECT_FALSE(rig.services->integrationsStatus().calendarConnected);
    EXPECT_FALSE(rig.services->integrationsStatus().outlookMailConnected);
    EXPECT_FALSE(rig.services->integrationsStatus().outlookCalendarConnected);
    EXPECT_FALSE(rig.services->integrationsLoading());
    EXPECT_FALSE(rig.services->telegramConnected());

    // Telegram reported connected sets the flag; a later report without it does not clear it.
    rig.bench.service.integrationFlags.insert(QStringLiteral("telegramConnected"), true);
    ASSERT_TRUE(runVoidTask(rig.services->fetchIntegrationsStatus()));
    EXPECT_TRUE(rig.services->telegramConnected());
    rig.bench.service.integrationFlags.insert(QStringLiteral("telegramConnected"), false);
    ASSERT_TRUE(runVoidTask(rig.services->fetchIntegrationsStatus()));
    EXPECT_TRUE(rig.services->telegramConnected());
    EXPECT_EQ(rig.services->telegramBlock(), Services::TelegramBlock::connected);
}

TEST(OnboardingConnectedServices, RefusedOrImpossibleStatusRequestsChangeNothing)
{
    // 401: no retry, nothing changes.
    OnboardingConnectedServicesRig rig;
    rig.bench.service.integrationFlags = QJsonObject { { QStringLiteral("gmailConnected"), true } };
    ASSERT_TRUE(runVoidTask(rig.services->fetchIntegrationsStatus()));
    rig.bench.service.clearRequests();
    rig.bench.service.integrationFlags = QJsonObject { { QStringLiteral("calendarConnected"), true } };
    rig.bench.service.unauthorizedOnce = true;
    ASSERT_TRUE(runVoidTask(rig.services->fetchIntegrationsStatus()));
    EXPECT_EQ(rig.bench.service.requestsTo(QStringLiteral("/api/integrations/status")).size(), 1);
    EXPECT_TRUE(rig.services->integrationsStatus().gmailConnected);
    EXPECT_FALSE(rig.services->integrationsStatus().calendarConnected);
    EXPECT_FALSE(rig.services->integrationsLoading());

    // Signed out: no request at all; the loading state comes and goes.
    OnboardingConnectedServicesRig signedOut(false);
    int loadingSeen = 0;
    QObject::connect(signedOut.services.get(), &Services::changed, signedOut.services.get(),
        [&] { loadingSeen += signedOut.services->integrationsLoading() ? 1 : 0; });
    ASSERT_TRUE(runVoidTask(signedOut.services->fetchIntegrationsStatus()));
    EXPECT_TRUE(signedOut.bench.service.requests().isEmpty());
    EXPECT_EQ(loadingSeen, 1);
    EXPECT_FALSE(signedOut.services->integrationsLoading());
    EXPECT_EQ(signedOut.services->integrationsStatus(), IntegrationConnectionStatus());
}

TEST(OnboardingConnectedServices, TelegramStatusAnswers)
{
    struct Case
    {
        const char *name;
        int status;
        QByteArray body;
        bool connected;
        std::optional<QString> username;
    };
    // Each starts from "connected as @old".
    const Case cases[] = {
        { "connected with a name", 200, R"({"connected":true,"telegramUsername":"ann"})", true, QStringLiteral("ann") },
        { "connected without a name", 200, R"({"connected":true})", true, std::nullopt },
        { "a string is not a Boolean", 200, R"({"connected":"true","telegramUsername":"ann"})", false,
            QStringLiteral("ann") },
        { "an empty object", 200, "{}", false, std::nullopt },
        { "not connected", 200, R"({"connected":false,"telegramUsername":7})", false, std::nullopt },
        { "server error", 500, R"({"connected":true})", true, QStringLiteral("old") },
        { "an array", 200, "[1,2]", true, QStringLiteral("old") },
        { "not JSON", 200, "connected", true, QStringLiteral("old") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OnboardingConnectedServicesRig rig;
        rig.bench.service.telegramStatusScript
            = { { 200, R"({"connected":true,"telegramUsername":"old"})" }, { c.status, c.body } };
        ASSERT_TRUE(runVoidTask(rig.services->checkTelegramStatus()));
        ASSERT_TRUE(rig.services->telegramConnected());
        ASSERT_TRUE(runVoidTask(rig.services->checkTelegramStatus()));
        EXPECT_EQ(rig.services->telegramConnected(), c.connected);
        EXPECT_EQ(rig.services->telegramUsername(), c.username);
        const auto requests = rig.bench.service.requestsTo(QStringLiteral("/api/telegram/status"));
        ASSERT_EQ(requests.size(), 2);
        EXPECT_EQ(requests.at(1).method, QByteArray("GET"));
        EXPECT_EQ(requests.at(1).headers.value("authorization"), "Bearer " + rig.token.toUtf8());
    }
    // Signed out: nothing is asked.
    OnboardingConnectedServicesRig signedOut(false);
    ASSERT_TRUE(runVoidTask(signedOut.services->checkTelegramStatus()));
    EXPECT_TRUE(signedOut.bench.service.requests().isEmpty());
}

TEST(OnboardingConnectedServices, PairingAnswers)
{
    struct Case
    {
        const char *name;
        std::optional<DevAccountServiceReply> scripted;
        bool signedIn;
        int failures;
        bool paired;
        std::optional<QString> error;
        bool connected;
        bool link;
    };
    const Case cases[] = {
        { "a link", std::nullopt, true, 0, false, std::nullopt, false, true },
        { "already paired", std::nullopt, true, 0, true, std::nullopt, true, false },
        { "server error", std::nullopt, true, 1, false, Services::pairingFailedError, false, false },
        { "no link member", DevAccountServiceReply { 200, R"({"url":"x"})" }, true, 0, false,
            Services::pairingFailedError, false, false },
        { "a link that is not text", DevAccountServiceReply { 200, R"({"link":5})" }, true, 0, false,
            Services::pairingFailedError, false, false },
        { "not JSON", DevAccountServiceReply { 200, "link" }, true, 0, false, Services::pairingFailedError, false,
            false },
        { "signed out", std::nullopt, false, 0, false, Services::notSignedInError, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OnboardingConnectedServicesRig rig(c.signedIn);
        if (c.scripted)
            rig.bench.service.telegramPairScript = { *c.scripted };
        rig.bench.service.telegramPairFailures = c.failures;
        rig.bench.service.telegramPaired = c.paired;
        ASSERT_TRUE(runVoidTask(rig.services->startTelegramPairing()));
        EXPECT_FALSE(rig.services->telegramPairingLoading());
        EXPECT_EQ(rig.services->telegramPairingError(), c.error);
        EXPECT_EQ(rig.services->telegramConnected(), c.connected);
        EXPECT_EQ(rig.services->telegramPairingLink().has_value(), c.link);
        EXPECT_EQ(rig.services->isPolling(), c.link);
        const auto requests = rig.bench.service.requestsTo(QStringLiteral("/api/telegram/pair"));
        ASSERT_EQ(requests.size(), c.signedIn ? 1 : 0);
        if (c.signedIn) {
            EXPECT_EQ(requests.at(0).method, QByteArray("POST"));
            EXPECT_TRUE(requests.at(0).body.isEmpty());
            EXPECT_EQ(requests.at(0).headers.value("authorization"), "Bearer " + rig.token.toUtf8());
        }
    }
}

TEST(OnboardingConnectedServices, ANewRequestClearsTheErrorAtOnce)
{
    OnboardingConnectedServicesRig rig;
    rig.bench.service.telegramPairFailures = 1;
    ASSERT_TRUE(runVoidTask(rig.services->startTelegramPairing()));
    ASSERT_EQ(rig.services->telegramPairingError(), Services::pairingFailedError);
    rig.bench.service.holdReplies = true;
    auto second = rig.services->startTelegramPairing();
    EXPECT_TRUE(rig.services->telegramPairingLoading());
    EXPECT_FALSE(rig.services->telegramPairingError().has_value());
    // A press while the request runs starts nothing.
    ASSERT_TRUE(runVoidTask(rig.services->startTelegramPairing()));
    ASSERT_TRUE(waitUntil([&] { return rig.bench.service.heldReplies() == 1; }));
    rig.bench.service.releaseReplies();
    ASSERT_TRUE(runVoidTask(std::move(second)));
    EXPECT_TRUE(rig.services->telegramPairingLink().has_value());
    EXPECT_EQ(rig.bench.service.requestsTo(QStringLiteral("/api/telegram/pair")).size(), 2);
}

TEST(OnboardingConnectedServices, TransportFailureIsANetworkError)
{
    OnboardingConnectedServicesRig rig;
    // A port nobody listens on.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    Services::Dependencies deps = rig.make(200);
    const AccountEndpoints real = AccountEndpoints::current(*rig.bench.defaults);
    deps.endpoints = [real, port] {
        AccountEndpoints endpoints = real;
        endpoints.serviceBase = QStringLiteral("http://127.0.0.1:%1").arg(port);
        return endpoints;
    };
    Services services(deps);
    ASSERT_TRUE(runVoidTask(services.startTelegramPairing()));
    EXPECT_EQ(services.telegramPairingError(), Services::networkError);
    EXPECT_FALSE(services.telegramPairingLoading());
}

TEST(OnboardingConnectedServices, PollTurnsConnectedWhenTheLinkIsVisited)
{
    OnboardingConnectedServicesRig rig;
    rig.bench.service.telegramUsername = QStringLiteral("nova_user");
    ASSERT_TRUE(runVoidTask(rig.services->startTelegramPairing()));
    ASSERT_TRUE(rig.services->telegramPairingLink());
    const QString link = *rig.services->telegramPairingLink();
    EXPECT_TRUE(link.startsWith(rig.bench.service.baseUrl() + QStringLiteral("/telegram/start?code=")));
    EXPECT_EQ(rig.services->telegramBlock(), Services::TelegramBlock::qrPairing);
    // The poll asks a few times while nothing has happened.
    ASSERT_TRUE(waitUntil([&] { return rig.statusRequests() >= 2; }));
    EXPECT_FALSE(rig.services->telegramConnected());
    EXPECT_EQ(rig.visit(link), 200);
    ASSERT_TRUE(waitUntil([&] { return rig.services->telegramConnected(); }));
    EXPECT_EQ(rig.services->telegramUsername(), QStringLiteral("nova_user"));
    EXPECT_EQ(rig.services->telegramConnectedSubtitle(), QStringLiteral("@nova_user"));
    EXPECT_FALSE(rig.services->telegramPairingLink().has_value());
    EXPECT_FALSE(rig.services->isPolling());
    EXPECT_EQ(rig.services->telegramBlock(), Services::TelegramBlock::connected);
    // The poll has ended: no request follows.
    const qsizetype asked = rig.statusRequests();
    test::runPastArmedTimers({ rig.services.get() });
    EXPECT_EQ(rig.statusRequests(), asked);
    // A pairing request now answers 409: connected, no error.
    ASSERT_TRUE(runVoidTask(rig.services->startTelegramPairing()));
    EXPECT_FALSE(rig.services->telegramPairingError().has_value());
}

TEST(OnboardingConnectedServices, PollThatRunsOutExpiresTheLink)
{
    OnboardingConnectedServicesRig rig(true, 4);
    ASSERT_TRUE(runVoidTask(rig.services->startTelegramPairing()));
    ASSERT_TRUE(waitUntil([&] { return !rig.services->isPolling(); }));
    EXPECT_EQ(rig.statusRequests(), 4);
    EXPECT_EQ(rig.services->pollAttemptsMade(), 4);
    EXPECT_FALSE(rig.services->telegramPairingLink().has_value());
    EXPECT_EQ(rig.services->telegramPairingError(), Services::pairingExpiredError);
    EXPECT_EQ(rig.services->telegramBlock(), Services::TelegramBlock::connectButton);
    test::runPastArmedTimers({ rig.services.get() });
    EXPECT_EQ(rig.statusRequests(), 4);
}

TEST(OnboardingConnectedServices, ANewerLinkReplacesThePoll)
{
    OnboardingConnectedServicesRig rig(true, 5);
    ASSERT_TRUE(runVoidTask(rig.services->startTelegramPairing()));
    const QString first = *rig.services->telegramPairingLink();
    ASSERT_TRUE(waitUntil([&] { return rig.statusRequests() >= 2; }));
    ASSERT_TRUE(runVoidTask(rig.services->startTelegramPairing()));
    const qsizetype before = rig.statusRequests();
    const QString second = *rig.services->telegramPairingLink();
    EXPECT_NE(first, second);
    ASSERT_TRUE(waitUntil([&] { return !rig.services->isPolling(); }));
    // Only the newer poll ran on (one request of the old one may have been under way).
    EXPECT_GE(rig.statusRequests(), before + 5);
    EXPECT_LE(rig.statusRequests(), before + 6);
    EXPECT_EQ(rig.services->telegramPairingError(), Services::pairingExpiredError);
}

TEST(OnboardingConnectedServices, PollEndsWithTheOwner)
{
    OnboardingConnectedServicesRig rig;
    ASSERT_TRUE(runVoidTask(rig.services->startTelegramPairing()));
    ASSERT_TRUE(waitUntil([&] { return rig.statusRequests() >= 1; }));
    rig.services.reset();
    // Whatever was under way lands; then nothing more is asked.
    test::runPastArmedTimers();
    const qsizetype asked = rig.statusRequests();
    test::runPastArmedTimers();
    EXPECT_EQ(rig.statusRequests(), asked);
}

TEST(OnboardingConnectedServices, StopPollingDropsTheLink)
{
    OnboardingConnectedServicesRig rig;
    ASSERT_TRUE(runVoidTask(rig.services->startTelegramPairing()));
    ASSERT_TRUE(rig.services->isPolling());
    rig.services->stopPolling();
    EXPECT_FALSE(rig.services->isPolling());
    EXPECT_FALSE(rig.services->telegramPairingLink().has_value());
    EXPECT_EQ(rig.services->telegramPairingError(), Services::pairingExpiredError);
    test::runPastArmedTimers({ rig.services.get() });
    const qsizetype asked = rig.statusRequests();
    test::runPastArmedTimers({ rig.services.get() });
    EXPECT_EQ(rig.statusRequests(), asked);
}

TEST(OnboardingConnectedServices, OnlySafeLinksOpen)
{
    const struct
    {
        const char *url;
        bool openable;
        bool token;
    } cases[] = {
        { "https://t.me/vantrel_bot?start=abc", true, true },
        { "tg://resolve?domain=vantrel_bot&start=abc", true, false },
        { "http://127.0.0.1:8080/telegram/start?code=x", true, true },
        { "http://localhost:8080/x", true, true },
        { "http://[::1]:8080/x", true, true },
        { "http://example.com/x", false, false },
        { "file:///etc/passwd", false, false },
        { "javascript:alert(1)", false, false },
        { "ftp://example.com/x", false, false },
        { "vantrel://auth/callback", false, false },
        { "", false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromLatin1(c.url), QUrl::StrictMode);
        EXPECT_EQ(Services::isOpenable(url), c.openable);
        EXPECT_EQ(Services::mayCarryToken(url), c.token);
    }

    OnboardingConnectedServicesRig rig(false);
    OnboardingConnectedServicesRig signedIn;
    signedIn.bench.service.telegramPairScript = { { 200, R"({"link":"file:///etc/passwd"})" } };
    ASSERT_TRUE(runVoidTask(signedIn.services->startTelegramPairing()));
    EXPECT_FALSE(signedIn.services->openPairingLink());
    EXPECT_TRUE(signedIn.opened.isEmpty());
    signedIn.services->stopPolling();

    EXPECT_TRUE(rig.services->openServicePath(QStringLiteral("/connect?service=outlook-calendar")));
    EXPECT_TRUE(rig.services->openDashboard());
    ASSERT_EQ(rig.opened.size(), 2);
    EXPECT_EQ(
        rig.opened.at(0).toString(), rig.bench.service.baseUrl() + QStringLiteral("/connect?service=outlook-calendar"));
    EXPECT_EQ(rig.opened.at(1).toString(), rig.bench.service.baseUrl() + QStringLiteral("/studio"));
    EXPECT_EQ(rig.services->dashboardDomain(), QStringLiteral("127.0.0.1"));
}

TEST(OnboardingConnectedServices, TokenGoesOnlyToASafeServiceAddress)
{
    OnboardingConnectedServicesRig rig;
    Services::Dependencies deps = rig.make(200);
    deps.endpoints = [] {
        AccountEndpoints endpoints = AccountEndpoints::builtIn();
        endpoints.serviceBase = QStringLiteral("http://example.invalid");
        return endpoints;
    };
    Services services(deps);
    ASSERT_TRUE(runVoidTask(services.fetchIntegrationsStatus()));
    ASSERT_TRUE(runVoidTask(services.checkTelegramStatus()));
    ASSERT_TRUE(runVoidTask(services.startTelegramPairing()));
    EXPECT_EQ(services.telegramPairingError(), Services::pairingFailedError);
    EXPECT_FALSE(services.integrationsLoading());
}

TEST(OnboardingConnectedServices, LogExcerptIsShortAndPrintable)
{
    EXPECT_EQ(Services::logExcerpt("ok\r\n\x1b[31mred\t"), QStringLiteral("ok   [31mred "));
    EXPECT_EQ(Services::logExcerpt(QByteArray(1000, 'a')).size(), 200);
}

TEST(QrCodeMatrix, EncodesLinksAndDrawsCrispModules)
{
    const auto code = QrCodeMatrix::encode("https://t.me/vantrel_bot?start=ab%20c&x=é");
    ASSERT_TRUE(code.has_value());
    EXPECT_GE(code->size(), 21);
    EXPECT_EQ((code->size() - 17) % 4, 0);
    // The finder pattern in the top-left corner: dark ring, light ring, dark centre, light edge.
    EXPECT_TRUE(code->isDark(0, 0));
    EXPECT_TRUE(code->isDark(6, 6));
    EXPECT_FALSE(code->isDark(1, 1));
    EXPECT_TRUE(code->isDark(3, 3));
    EXPECT_FALSE(code->isDark(7, 0));
    EXPECT_FALSE(code->isDark(-1, 0));
    for (const int pixels : { 140, 280, 175 }) {
        SCOPED_TRACE(pixels);
        const QImage image = code->render(pixels);
        EXPECT_EQ(image.size(), QSize(pixels, pixels));
        // Only black and white: nothing smoothed.
        for (int y = 0; y < pixels; ++y) {
            for (int x = 0; x < pixels; ++x) {
                const QRgb rgb = image.pixel(x, y);
                ASSERT_TRUE(rgb == qRgb(0, 0, 0) || rgb == qRgb(255, 255, 255));
            }
        }
        // A quiet zone of at least four modules.
        const int module = pixels / (code->size() + 2 * QrCodeMatrix::quietZone);
        EXPECT_EQ(image.pixel(4 * module - 1, 4 * module - 1), qRgb(255, 255, 255));
    }
    EXPECT_FALSE(QrCodeMatrix::encode(QByteArray()).has_value());
    EXPECT_FALSE(QrCodeMatrix::encode(QByteArray(5000, 'x')).has_value());
}
