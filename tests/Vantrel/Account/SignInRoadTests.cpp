// The callback listener over real loopback sockets, the account manager against the
// development account service, the sign-in page address, and the whole sign-in road: page
// address, development account site, callback, store, keyring, manager, integrations and the
// announcement.

#include "Vantrel/Account/SignInFlow.h"

#include "AccountTestSupport.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <QCoro/QCoroNetworkReply>

#include <algorithm>

using namespace vantrel;
using vantrel::test::AccountBench;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;

namespace {

QByteArray get(const QString &target)
{
    return "GET " + target.toUtf8() + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
}

// Sends raw bytes (in pieces, each flushed before the next) and reads the reply to its end.
QByteArray exchange(quint16 port, const QList<QByteArray> &pieces)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!test::waitUntil([&socket] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return "no connection";
    for (const QByteArray &piece : pieces) {
        socket.write(piece);
        socket.flush();
        test::waitUntil([&socket] { return socket.bytesToWrite() == 0; });
        // Let the listener read this piece on its own.
        QCoreApplication::processEvents();
    }
    QByteArray reply;
    test::waitUntil([&socket, &reply] {
        reply += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    reply += socket.readAll();
    return reply;
}

int statusOf(const QByteArray &reply)
{
    return reply.split(' ').value(1).toInt();
}

QByteArray bodyOf(const QByteArray &reply)
{
    const qsizetype at = reply.indexOf("\r\n\r\n");
    return at < 0 ? QByteArray() : reply.mid(at + 4);
}

} // namespace

TEST(AuthCallbackServer, RequestsMapToTheirReplies)
{
    SignInAttempts attempts;
    struct Case
    {
        const char *name;
        QByteArray head;
        int status;
        QString body;
    };
    const Case cases[] = {
        { "no request line", "\r\n\r\n", 400, QStringLiteral("Bad Request") },
        { "one piece", "GET\r\n\r\n", 400, QStringLiteral("Bad Request") },
        { "page icon", get(QStringLiteral("/favicon.ico")), 404, QStringLiteral("Not Found") },
        { "no query", get(QStringLiteral("/auth/callback")), 400, QStringLiteral("Invalid request") },
        { "empty query", get(QStringLiteral("/auth/callback?")), 400,
            QStringLiteral("Missing required parameters (token, email, uid)") },
        { "empty token", get(QStringLiteral("/auth/callback?token=&email=a&uid=b")), 400,
            QStringLiteral("Missing required parameters (token, email, uid)") },
        { "no pending sign-in", get(QStringLiteral("/auth/callback?token=t&email=a&uid=b&state=x")), 400,
            QStringLiteral("Invalid request") },
    };
    for (const Case &c : cases) {
        const auto response = AuthCallbackServer::respond(c.head, attempts);
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_EQ(response.body, c.body) << c.name;
        EXPECT_FALSE(response.result) << c.name;
    }
    EXPECT_EQ(AuthCallbackServer::encode({ 404, QStringLiteral("text/plain"), QStringLiteral("Not Found"), {} }),
        QByteArray("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 9\r\n"
                   "Connection: close\r\n\r\nNot Found"));
}

TEST(AuthCallbackServer, AcceptsOnlyThePendingStateOnce)
{
    SignInAttempts attempts;
    const QString state = attempts.begin();
    EXPECT_GE(QByteArray::fromBase64(state.toLatin1(), QByteArray::Base64UrlEncoding).size(), 16);
    const QByteArray wrong
        = get(QStringLiteral("/auth/callback?token=t&email=a&uid=b&state=") + state + QStringLiteral("x"));
    EXPECT_EQ(AuthCallbackServer::respond(wrong, attempts).status, 400);
    // A POST is judged like a GET; "+" stays, "%40" decodes, the last of a repeated name wins.
    const QByteArray head = "POST /auth/callback?token=a+b&email=x&email=ada%40example.com&uid=u&refreshToken=&state="
        + state.toUtf8() + " HTTP/1.1\r\n\r\n";
    const auto accepted = AuthCallbackServer::respond(head, attempts);
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.contentType, QStringLiteral("text/html"));
    EXPECT_TRUE(accepted.body.contains(QStringLiteral("<title>Vantrel - Signed In</title>")));
    ASSERT_TRUE(accepted.result);
    EXPECT_EQ(*accepted.result,
        (AuthCallbackServer::AuthResult {
            QStringLiteral("a+b"), QStringLiteral("ada@example.com"), QStringLiteral("u"), QString() }));
    // Replayed: refused.
    EXPECT_EQ(AuthCallbackServer::respond(head, attempts).status, 400);
    // Without "refreshToken" the result has none.
    const QString next = attempts.begin();
    const auto plain = AuthCallbackServer::respond(
        get(QStringLiteral("/auth/callback?token=t&email=e&uid=u&state=") + next), attempts);
    ASSERT_TRUE(plain.result);
    EXPECT_FALSE(plain.result->refreshToken);
}

TEST(AuthCallbackServer, ServesALoopbackCallbackSplitOverSegments)
{
    SignInAttempts attempts;
    AuthCallbackServer::Options options;
    options.stopAfterCallbackMs = 10;
    AuthCallbackServer server(attempts, options);
    QList<AuthCallbackServer::AuthResult> results;
    const quint16 port = server.start([&results](const AuthCallbackServer::AuthResult &r) { results.append(r); });
    ASSERT_NE(port, 0);
    EXPECT_TRUE(server.isListening());
    // Bound to loopback only.
    QTcpSocket outside;
    const auto nonLoopback = [] {
        for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
            if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
                return address;
        }
        return QHostAddress();
    }();
    if (!nonLoopback.isNull()) {
        outside.connectToHost(nonLoopback, port);
        EXPECT_TRUE(test::waitUntil([&outside] { return outside.state() == QAbstractSocket::UnconnectedState; }));
    }

    EXPECT_EQ(statusOf(exchange(port, { get(QStringLiteral("/favicon.ico")) })), 404);
    EXPECT_TRUE(server.isListening());
    const QString state = attempts.begin();
    const QByteArray request
        = get(QStringLiteral("/auth/callback?token=tok&email=a%40b.c&uid=u1&refreshToken=r1&state=") + state);
    const QByteArray reply = exchange(port, { request.left(7), request.mid(7, 20), request.mid(27) });
    EXPECT_EQ(statusOf(reply), 200) << reply.constData();
    EXPECT_TRUE(bodyOf(reply).contains("You're signed in"));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().email, QStringLiteral("a@b.c"));
    EXPECT_EQ(results.first().refreshToken, QStringLiteral("r1"));
    // The listener closes shortly after.
    EXPECT_TRUE(test::waitUntil([&server] { return !server.isListening(); }));
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(test::waitUntil([&late] { return late.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(results.size(), 1);
}

TEST(AuthCallbackServer, AHeadIsJudgedOnItsFirst64KiBAlsoWhenItArrivesAtOnce)
{
    SignInAttempts attempts;
    AuthCallbackServer server(attempts);
    QList<AuthCallbackServer::AuthResult> results;
    const quint16 port = server.start([&results](const AuthCallbackServer::AuthResult &r) { results.append(r); });
    ASSERT_NE(port, 0);
    const QString state = attempts.begin();
    // The state sits past 70 KiB of padding; the whole head goes out in one write.
    const QByteArray padded = get(QStringLiteral("/auth/callback?token=t&email=e&uid=u&pad=")
        + QString(70 * 1024, QLatin1Char('a')) + QStringLiteral("&state=") + state);
    ASSERT_GT(padded.size(), 70 * 1024);
    const QByteArray refused = exchange(port, { padded });
    EXPECT_EQ(statusOf(refused), 400) << refused.left(200).constData();
    EXPECT_EQ(bodyOf(refused), "Invalid request");
    EXPECT_TRUE(results.isEmpty());
    // The state was never read, so it still admits its own callback.
    const QByteArray accepted
        = exchange(port, { get(QStringLiteral("/auth/callback?token=t&email=e&uid=u&state=") + state) });
    EXPECT_EQ(statusOf(accepted), 200);
    EXPECT_EQ(results.size(), 1);
}

TEST(AuthCallbackServer, TheStopAfterACallbackSparesANewerListener)
{
    SignInAttempts attempts;
    AuthCallbackServer::Options options;
    options.stopAfterCallbackMs = 30;
    AuthCallbackServer server(attempts, options);
    const quint16 first = server.start([](const AuthCallbackServer::AuthResult &) {});
    const QString state = attempts.begin();
    EXPECT_EQ(
        statusOf(exchange(first, { get(QStringLiteral("/auth/callback?token=t&email=e&uid=u&state=") + state) })), 200);
    const quint16 second = server.start([](const AuthCallbackServer::AuthResult &) {});
    ASSERT_NE(second, 0);
    test::runPastArmedTimers({ &server });
    EXPECT_TRUE(server.isListening());
    EXPECT_EQ(server.port(), second);
}

TEST(AuthCallbackServer, ClosesUnusedAndCutsSlowRequests)
{
    SignInAttempts attempts;
    AuthCallbackServer::Options options;
    options.unusedCloseMs = 200;
    options.requestLimitMs = 20;
    AuthCallbackServer server(attempts, options);
    QSignalSpy closed(&server, &AuthCallbackServer::closedUnused);
    const quint16 port = server.start([](const AuthCallbackServer::AuthResult &) {});
    // A request head that never ends is dropped without a reply.
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::waitUntil([&slow] { return slow.state() == QAbstractSocket::ConnectedState; }));
    slow.write("GET /auth/callback?token=t");
    EXPECT_TRUE(test::waitUntil([&slow] { return slow.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(slow.readAll().isEmpty());
    EXPECT_TRUE(test::waitUntil([&closed] { return closed.count() == 1; }));
    EXPECT_FALSE(server.isListening());
}

namespace SignInRoadTests {

// Loopback peers that take the listener's places the way a careless or hostile local program
// does: each connects, then sends nothing, or the start of a request head a byte at a time,
// never the blank line that ends it.
class SlowPeers : public QObject
{
public:
    enum class Pace { silent, trickling };

    SlowPeers(quint16 port, int count, Pace pace)
    {
        for (int i = 0; i < count; ++i) {
            auto *socket = new QTcpSocket(this);
            socket->connectToHost(QHostAddress::LocalHost, port);
            m_sockets.append(socket);
        }
        if (pace == Pace::silent)
            return;
        connect(&m_tick, &QTimer::timeout, this, [this] {
            static const QByteArray start = "GET /auth/callback?token=t&email=e&uid=u&state=";
            for (QTcpSocket *socket : std::as_const(m_sockets)) {
                if (socket->state() == QAbstractSocket::ConnectedState)
                    socket->write(start.mid(m_sent % start.size(), 1));
            }
            ++m_sent;
        });
        m_tick.start(1);
    }

    bool allConnected() const
    {
        return std::all_of(m_sockets.begin(), m_sockets.end(),
            [](const QTcpSocket *s) { return s->state() == QAbstractSocket::ConnectedState; });
    }
    // Peers still connected that have heard nothing back.
    int hanging() const
    {
        return int(std::count_if(m_sockets.begin(), m_sockets.end(), [](const QTcpSocket *s) {
            return s->state() == QAbstractSocket::ConnectedState && s->bytesAvailable() == 0;
        }));
    }
    // Whether any peer, closed or not, was sent a byte.
    bool heardAnything() const
    {
        return std::any_of(m_sockets.begin(), m_sockets.end(), [](const QTcpSocket *s) { return s->bytesAvailable(); });
    }
    qsizetype sent() const { return m_sent; }

private:
    QList<QTcpSocket *> m_sockets;
    QTimer m_tick;
    qsizetype m_sent = 0;
};

using Pace = SlowPeers::Pace;

} // namespace SignInRoadTests

// Eight peers that connect and then trickle a head, or send nothing, keep no callback out:
// eighteen in a row are answered while all eight hang, their deadline lying beyond the test.
TEST(AuthCallbackServer, SlowAndSilentPeersNeverKeepTheCallbacksOut)
{
    using namespace SignInRoadTests;
    SignInAttempts attempts;
    AuthCallbackServer::Options options;
    options.requestLimitMs = 10 * 60 * 1000;
    options.stopAfterCallbackMs = 10 * 60 * 1000;
    AuthCallbackServer server(attempts, options);
    int signedIn = 0;
    const quint16 port = server.start([&signedIn](const AuthCallbackServer::AuthResult &) { ++signedIn; });
    ASSERT_NE(port, 0);
    SlowPeers silent(port, 4, Pace::silent);
    SlowPeers trickling(port, 4, Pace::trickling);
    ASSERT_TRUE(test::waitUntil([&] { return server.waitingConnections() == 8 && trickling.sent() > 4; }));

    for (int i = 0; i < 18; ++i) {
        const QString state = attempts.begin();
        const QByteArray reply
            = exchange(port, { get(QStringLiteral("/auth/callback?token=t&email=e&uid=u&state=") + state) });
        ASSERT_EQ(statusOf(reply), 200) << "callback " << i << ": " << reply.left(200).constData();
    }
    EXPECT_EQ(signedIn, 18);
    EXPECT_EQ(silent.hanging() + trickling.hanging(), 8);
    EXPECT_EQ(server.waitingConnections(), 8);
}

// With every place taken, a newcomer closes the oldest peer still waiting for its head,
// unanswered, and is served; the newer peers go on waiting.
TEST(AuthCallbackServer, ANewcomerTakesThePlaceOfTheOldestWaitingPeer)
{
    using namespace SignInRoadTests;
    SignInAttempts attempts;
    AuthCallbackServer::Options options;
    options.requestLimitMs = 10 * 60 * 1000;
    options.stopAfterCallbackMs = 10 * 60 * 1000;
    options.maxConnections = 3;
    AuthCallbackServer server(attempts, options);
    QList<AuthCallbackServer::AuthResult> results;
    const quint16 port = server.start([&results](const AuthCallbackServer::AuthResult &r) { results.append(r); });
    ASSERT_NE(port, 0);
    SlowPeers oldest(port, 1, Pace::silent);
    ASSERT_TRUE(test::waitUntil([&] { return server.waitingConnections() == 1; }));
    SlowPeers newer(port, 1, Pace::silent);
    SlowPeers trickling(port, 1, Pace::trickling);
    ASSERT_TRUE(test::waitUntil([&] { return server.waitingConnections() == 3 && trickling.sent() > 4; }));

    const QString state = attempts.begin();
    const QByteArray reply
        = exchange(port, { get(QStringLiteral("/auth/callback?token=t&email=e&uid=u&state=") + state) });
    EXPECT_EQ(statusOf(reply), 200) << reply.left(200).constData();
    EXPECT_EQ(results.size(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return oldest.hanging() == 0; }));
    EXPECT_FALSE(oldest.heardAnything());
    EXPECT_EQ(newer.hanging(), 1);
    EXPECT_EQ(trickling.hanging(), 1);
    EXPECT_EQ(server.waitingConnections(), 2);
}

TEST(VantrelAuthManager, SignInLinksAreMatchedExactly)
{
    AccountBench bench;
    VantrelAuthManager &manager = *bench.manager;
    const auto link = [](const QString &rest) { return QStringLiteral("vantrel://auth/callback") + rest; };
    EXPECT_FALSE(manager.handleAuthCallback(QStringLiteral("vantrel://auth/callback/?idToken=x")));
    EXPECT_FALSE(manager.handleAuthCallback(QStringLiteral("vantrel://other/callback?idToken=x")));
    EXPECT_FALSE(manager.handleAuthCallback(QStringLiteral("vantrel://agent?message=hi")));
    EXPECT_FALSE(manager.handleAuthCallback(QStringLiteral("Vantrel://auth/callback?idToken=x")));
    // Missing refresh token: consumed, nothing stored.
    EXPECT_TRUE(manager.handleAuthCallback(link(QStringLiteral("?idToken=i&email=e&uid=u"))));
    // No pending sign-in, or a wrong state: consumed, nothing stored.
    EXPECT_TRUE(manager.handleAuthCallback(link(QStringLiteral("?idToken=i&refreshToken=r&email=e&uid=u&state=s"))));
    const QString state = bench.attempts.begin();
    EXPECT_TRUE(manager.handleAuthCallback(
        link(QStringLiteral("?idToken=i&refreshToken=r&email=e&uid=u&state=") + state + QStringLiteral("z"))));
    test::runPastArmedTimers();
    EXPECT_FALSE(bench.store->isSignedIn());
    // The pending one: the second "email" wins, "+" stays.
    QSignalSpy changes(bench.store.get(), &AuthStore::authStoreDidChange);
    EXPECT_TRUE(manager.handleAuthCallback(
        link(QStringLiteral("?idToken=i+1&refreshToken=r&email=first&email=ada%40x.y&uid=u&state=") + state)));
    ASSERT_TRUE(test::waitUntil([&changes] { return changes.count() == 1; }));
    EXPECT_TRUE(manager.isSignedIn());
    EXPECT_EQ(manager.userEmail(), QStringLiteral("ada@x.y"));
    EXPECT_EQ(manager.idToken(), QStringLiteral("i+1"));
    EXPECT_EQ(bench.storedIdToken(), QStringLiteral("i+1"));
    EXPECT_EQ(VantrelAuthManager::queryParams(QStringLiteral("a&b=&c=1&c=2")),
        (std::map<QString, QString> {
            { QStringLiteral("b"), QString() }, { QStringLiteral("c"), QStringLiteral("2") } }));
}

TEST(VantrelAuthManager, AccountRefreshReadsTheIntegrations)
{
    AccountBench bench;
    VantrelAuthManager &manager = *bench.manager;
    bench.service.integrationFlags = QJsonObject { { QStringLiteral("gmailConnected"), true },
        { QStringLiteral("calendarConnected"), true }, { QStringLiteral("telegramConnected"), QStringLiteral("yes") } };
    bench.service.availableTools = QStringList { QStringLiteral("check_calendar") };
    const auto session = bench.service.issueSession();
    QSignalSpy refreshed(&manager, &VantrelAuthManager::accountRefreshFinished);
    ASSERT_TRUE(runVoidTask(
        bench.store->signIn(session.idToken, QStringLiteral("a@b.c"), QStringLiteral("u"), session.refreshToken)));
    ASSERT_TRUE(test::waitUntil([&refreshed] { return refreshed.count() == 1; }));
    // Gmail lacks its tools; calendar has one; a text flag is not connected.
    EXPECT_FALSE(manager.gmailConnected());
    EXPECT_TRUE(manager.calendarConnected());
    EXPECT_FALSE(manager.telegramConnected());
    const auto statuses = bench.service.requestsTo(QStringLiteral("/api/integrations/status"));
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_EQ(statuses.first().query, QStringLiteral("agentId=mac-app"));
    EXPECT_EQ(statuses.first().headers.value("authorization"), "Bearer " + session.idToken.toUtf8());

    // A 401 is retried once with a refreshed token, which is stored and kept.
    bench.service.availableTools.reset();
    bench.service.unauthorizedOnce = true;
    bench.service.clearRequests();
    manager.applicationBecameActive();
    ASSERT_TRUE(test::waitUntil([&refreshed] { return refreshed.count() == 2; }));
    EXPECT_TRUE(manager.gmailConnected());
    EXPECT_EQ(bench.service.requestsTo(QStringLiteral("/api/integrations/status")).size(), 2);
    EXPECT_NE(manager.idToken(), session.idToken);
    EXPECT_EQ(bench.storedIdToken(), manager.idToken());

    // The application becoming active starts a refresh; while signed out it does not.
    bench.service.clearRequests();
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    test::runPastArmedTimers();
    EXPECT_TRUE(bench.service.requests().isEmpty()); // this manager does not follow the app in tests
    VantrelAuthManager following(
        VantrelAuthManager::Dependencies { bench.store.get(), &bench.attempts, bench.defaults, {}, true });
    QSignalSpy followed(&following, &VantrelAuthManager::accountRefreshFinished);
    ASSERT_TRUE(runVoidTask(following.hydrateFromAuthStore()));
    ASSERT_TRUE(test::waitUntil([&followed] { return followed.count() == 1; }));
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(test::waitUntil([&followed] { return followed.count() == 2; }));

    // Sign-out clears the flags and names.
    ASSERT_TRUE(runVoidTask(manager.signOut()));
    EXPECT_FALSE(manager.isSignedIn());
    EXPECT_FALSE(manager.gmailConnected());
    EXPECT_FALSE(manager.calendarConnected());
    EXPECT_FALSE(bench.store->isSignedIn());
    bench.service.clearRequests();
    following.applicationBecameActive();
    test::runPastArmedTimers();
    EXPECT_TRUE(bench.service.requests().isEmpty());
}

TEST(VantrelAuthManager, AFetchThatEndsAfterSignOutAppliesNothing)
{
    AccountBench bench;
    VantrelAuthManager &manager = *bench.manager;
    const auto session = bench.service.issueSession();
    bench.service.holdReplies = true;
    QSignalSpy refreshed(&manager, &VantrelAuthManager::accountRefreshFinished);
    ASSERT_TRUE(runVoidTask(
        bench.store->signIn(session.idToken, QStringLiteral("a@b.c"), QStringLiteral("u"), session.refreshToken)));
    ASSERT_TRUE(test::waitUntil([&bench] { return bench.service.heldReplies() == 1; }));
    ASSERT_TRUE(runVoidTask(manager.signOut()));
    bench.service.releaseReplies();
    ASSERT_TRUE(test::waitUntil([&refreshed] { return refreshed.count() == 1; }));
    EXPECT_FALSE(manager.gmailConnected());
    EXPECT_FALSE(manager.isSignedIn());
    EXPECT_FALSE(manager.idToken());
}

TEST(SignInFlow, PageAddressCarriesTheLoopbackCallbackAndState)
{
    EXPECT_EQ(SignInFlow::signInPageUrl(QStringLiteral("https://vantrel.ai"), 49152, false, QStringLiteral("s-1_x"))
                  .toString(QUrl::FullyEncoded),
        QStringLiteral("https://vantrel.ai/auth/login?callback=http://localhost:49152/auth/callback&source=mac-app"
                       "&state=s-1_x"));
    EXPECT_TRUE(SignInFlow::signInPageUrl(QStringLiteral("https://vantrel.ai"), 80, true, QStringLiteral("s"))
                    .path()
                    .endsWith(QStringLiteral("/auth/signup")));
    EXPECT_FALSE(SignInFlow::signInPageUrl(QStringLiteral("not a base"), 80, true, QStringLiteral("s")).isValid());
}

namespace {

// Plays the browser: fetches the page it was given from the development account site,
// follows its "Continue as" link and the redirect to the callback, with a real HTTP client.
QCoro::Task<int> playBrowser(QUrl page, QString *failure)
{
    QNetworkAccessManager network;
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *first = network.get(QNetworkRequest(page));
    co_await qCoro(first).waitForFinished();
    const QString html = QString::fromUtf8(first->readAll());
    first->deleteLater();
    const QRegularExpressionMatch link
        = QRegularExpression(QStringLiteral("id=\"continue\" href=\"([^\"]+)\"")).match(html);
    if (!link.hasMatch()) {
        *failure = QStringLiteral("no continue link in: ") + html;
        co_return 0;
    }
    QString href = link.captured(1);
    href.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    QNetworkReply *second = network.get(QNetworkRequest(page.resolved(QUrl(href))));
    co_await qCoro(second).waitForFinished();
    const QUrl callback = QUrl::fromEncoded(second->rawHeader("Location"));
    second->deleteLater();
    QNetworkReply *third = network.get(QNetworkRequest(callback));
    co_await qCoro(third).waitForFinished();
    const int status = third->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    third->deleteLater();
    co_return status;
}

} // namespace

TEST(SignInRoad, BrowserSignInEndsSignedInWithIntegrations)
{
    AccountBench bench;
    AuthCallbackServer server(bench.attempts);
    QList<QUrl> opened;
    bool continueAfterSignIn = false;
    int cloudDefaults = 0;
    SignInFlow flow(SignInFlow::Dependencies { bench.store.get(), &server, &bench.attempts, bench.defaults,
        [&opened](const QUrl &url, std::function<void()>) {
            opened.append(url);
            return true;
        },
        [&continueAfterSignIn](bool value) { continueAfterSignIn = value; }, [&cloudDefaults] { ++cloudDefaults; } });
    QSignalSpy announced(bench.store.get(), &AuthStore::authStoreDidChange);
    QSignalSpy refreshed(bench.manager.get(), &VantrelAuthManager::accountRefreshFinished);

    flow.startAuthFlow(false);
    EXPECT_TRUE(continueAfterSignIn);
    EXPECT_TRUE(flow.authWaitingForBrowser());
    ASSERT_EQ(opened.size(), 1);
    const QUrlQuery query(opened.first());
    EXPECT_EQ(opened.first().path(), QStringLiteral("/auth/login"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("callback")),
        QStringLiteral("http://localhost:%1/auth/callback").arg(server.port()));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("source")), QStringLiteral("mac-app"));

    QString failure;
    EXPECT_EQ(runTask(playBrowser(opened.first(), &failure)), 200) << failure.toStdString();
    ASSERT_TRUE(test::waitUntil([&announced] { return announced.count() == 1; }));
    ASSERT_TRUE(test::waitUntil([&flow] { return !flow.authWaitingForBrowser(); }));
    EXPECT_EQ(cloudDefaults, 1);
    EXPECT_TRUE(bench.store->isSignedIn());
    EXPECT_EQ(bench.store->email(), bench.service.email);
    EXPECT_TRUE(bench.storedIdToken());
    EXPECT_TRUE(bench.storedRefreshToken());
    ASSERT_TRUE(test::waitUntil([&refreshed] { return refreshed.count() == 1; }));
    EXPECT_TRUE(bench.manager->isSignedIn());
    EXPECT_TRUE(bench.manager->gmailConnected());
    EXPECT_TRUE(bench.manager->calendarConnected());
    EXPECT_FALSE(bench.manager->telegramConnected());
    EXPECT_FALSE(bench.attempts.hasPending());

    // Cancel of a second start closes the listener and hands the buttons back.
    flow.startAuthFlow(true);
    EXPECT_TRUE(opened.last().path().endsWith(QStringLiteral("/auth/signup")));
    EXPECT_TRUE(server.isListening());
    flow.cancel();
    EXPECT_FALSE(continueAfterSignIn);
    EXPECT_FALSE(server.isListening());
    EXPECT_FALSE(flow.authWaitingForBrowser());
    EXPECT_FALSE(bench.attempts.hasPending());
}

TEST(SignInRoad, TheSiteRefusesForeignCallbacks)
{
    EXPECT_TRUE(
        devgateway::DevAccountService::isAcceptedCallback(QStringLiteral("http://localhost:5000/auth/callback")));
    EXPECT_TRUE(devgateway::DevAccountService::isAcceptedCallback(QStringLiteral("vantrel://auth/callback")));
    EXPECT_FALSE(
        devgateway::DevAccountService::isAcceptedCallback(QStringLiteral("http://evil.example/auth/callback")));
    EXPECT_FALSE(devgateway::DevAccountService::isAcceptedCallback(QStringLiteral("http://localhost:5000/other")));
}
