// Pinning sockets against a real TLS WebSocket server on loopback with a self-signed
// certificate made for the test run.

#include "VantrelKit/Gateway/GatewayTLSPinningSession.h"
#include "VantrelKit/Platform/InMemoryKeychainBackend.h"
#include "VantrelKit/Security/GatewayTLSStore.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QTemporaryDir>
#include <QWebSocketServer>

using namespace vantrel;
using vantrel::test::waitUntil;

namespace {

struct Fixture
{
    QSslCertificate certificate;
    QSslKey key;
};

// A fresh self-signed certificate for 127.0.0.1 (openssl is a build dependency of the tests).
std::optional<Fixture> makeSelfSigned()
{
    QTemporaryDir dir;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
            QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
            QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
            QStringLiteral("-keyout"), dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
            dir.filePath(QStringLiteral("cert.pem")) });
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return std::nullopt;
    QFile certFile(dir.filePath(QStringLiteral("cert.pem")));
    QFile keyFile(dir.filePath(QStringLiteral("key.pem")));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    Fixture fixture { QSslCertificate(certFile.readAll(), QSsl::Pem),
        QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem) };
    if (fixture.certificate.isNull() || fixture.key.isNull())
        return std::nullopt;
    return fixture;
}

class TLSPinningSessionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { fixture = makeSelfSigned(); }

    void SetUp() override
    {
        ASSERT_TRUE(fixture) << "could not make the test certificate";
        backend = std::make_shared<InMemoryKeychainBackend>();
        KeychainBackend::setShared(backend);
        server = std::make_unique<QWebSocketServer>(QStringLiteral("tls-test"), QWebSocketServer::SecureMode);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(fixture->certificate);
        config.setPrivateKey(fixture->key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(config);
        QObject::connect(server.get(), &QWebSocketServer::newConnection, server.get(), [this] {
            while (auto *socket = server->nextPendingConnection()) {
                socket->setParent(server.get());
                ++accepted;
            }
        });
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
    }

    void TearDown() override { KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>()); }

    QUrl url() const { return QUrl(QStringLiteral("wss://127.0.0.1:%1").arg(server->serverPort())); }

    // Opens one socket through a pinning session: true when the WebSocket handshake completes.
    bool connects(const GatewayTLSParams &params)
    {
        GatewayTLSPinningSession session(params);
        WebSocketTaskBox box = session.makeWebSocketTask(url());
        auto *task = static_cast<QtWebSocketTask *>(box.task());
        EXPECT_EQ(task->socket().maxAllowedIncomingMessageSize(), quint64(16777216));
        bool failed = false;
        QObject context; // ends the connection before `failed` goes
        QObject::connect(&task->socket(), &QWebSocket::disconnected, &context, [&failed] { failed = true; });
        box.resume();
        // A handshake either completes or is refused; the limit only guards a hang.
        waitUntil([&] { return failed || task->socket().state() == QAbstractSocket::ConnectedState; }, 30000);
        const bool open = task->socket().state() == QAbstractSocket::ConnectedState;
        box.cancel(1000);
        return open;
    }

    static std::optional<QString> storedPin(const QString &stableID)
    {
        return test::runTask(GatewayTLSStore::loadFingerprint(stableID)).value_or(std::nullopt);
    }

    static QString fingerprint() { return *GatewayTLSPinning::certificateFingerprint(fixture->certificate); }

    // The fingerprint as people write it: a label and upper-case byte pairs with colons.
    static QString labelledFingerprint()
    {
        QStringList pairs;
        const QString fp = fingerprint().toUpper();
        for (int i = 0; i < fp.size(); i += 2)
            pairs.append(fp.mid(i, 2));
        return QStringLiteral("SHA256: ") + pairs.join(QLatin1Char(':'));
    }

    static inline std::optional<Fixture> fixture;
    std::shared_ptr<InMemoryKeychainBackend> backend;
    std::unique_ptr<QWebSocketServer> server;
    int accepted = 0;
};

} // namespace

TEST_F(TLSPinningSessionTest, DecisionRunsInTheHandshake)
{
    const QString otherPin = QString(64, QLatin1Char('a'));
    struct Case
    {
        const char *name;
        GatewayTLSParams params;
        bool connects;
    };
    const std::vector<Case> cases {
        { "matching labelled pin accepts a self-signed leaf", { true, labelledFingerprint(), false, std::nullopt },
            true },
        { "mismatching pin refuses what would otherwise pass", { false, otherPin, true, std::nullopt }, false },
        { "pin without digits never matches", { false, QStringLiteral("sha256:"), false, std::nullopt }, false },
        { "no pin, not required: accepted", { false, std::nullopt, false, std::nullopt }, true },
        { "no pin, required: the system does not trust it", { true, std::nullopt, false, std::nullopt }, false },
        { "first use without a key: accepted", { true, std::nullopt, true, std::nullopt }, true },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(connects(c.params), c.connects) << c.name;
    }
}

TEST_F(TLSPinningSessionTest, FirstUseRecordsThePinAndLaterConnectionsMustMatch)
{
    const QString stableID = QStringLiteral("127.0.0.1:%1").arg(server->serverPort());
    EXPECT_EQ(GatewayTLSPinningSession::stableID(url()), stableID);
    EXPECT_EQ(
        GatewayTLSPinningSession::stableID(QUrl(QStringLiteral("wss://gw.example"))), QStringLiteral("gw.example:443"));

    // Nothing pinned yet: trust on first use, recorded under the stable id.
    const auto first = test::runTask(GatewayTLSPinningSession::pinnedParams(url()));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->expectedFingerprint);
    EXPECT_TRUE(first->allowTOFU && first->required);
    EXPECT_EQ(first->storeKey, stableID);
    ASSERT_TRUE(connects(*first));
    EXPECT_TRUE(waitUntil([&] { return storedPin(stableID) == fingerprint(); }));

    // Next time the recorded pin is expected.
    const auto later = test::runTask(GatewayTLSPinningSession::pinnedParams(url()));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->expectedFingerprint, fingerprint());
    EXPECT_FALSE(later->allowTOFU);
    EXPECT_TRUE(connects(*later));
    test::runVoidTask(GatewayTLSStore::saveFingerprint(QString(64, QLatin1Char('0')), stableID));
    const auto changed = test::runTask(GatewayTLSPinningSession::pinnedParams(url()));
    ASSERT_TRUE(changed);
    EXPECT_FALSE(connects(*changed));
}

// The handshake never waits for the keychain: with the keyring holding every answer back (a
// prompt left open), a first use still connects, and its pin is written once the keyring
// answers, from the event loop.
TEST_F(TLSPinningSessionTest, FirstUseIsRecordedAfterTheHandshake)
{
    const QString stableID = GatewayTLSPinningSession::stableID(url());
    backend->holdAnswers();
    ASSERT_TRUE(connects({ true, std::nullopt, true, stableID }));
    EXPECT_TRUE(waitUntil([&] { return backend->heldOperations() > 0; }));
    EXPECT_EQ(backend->answeredOperations(), 0);

    backend->releaseAnswers();
    EXPECT_TRUE(waitUntil([&] { return storedPin(stableID) == fingerprint(); }));
}
