// The development gateway spoken to by a bare WebSocket client, so that its own protocol
// checks are tested apart from the channel.

#include "DevGateway.h"

#include "VantrelKit/Gateway/QtWebSocketTask.h"
#include "VantrelKit/Identity/DeviceIdentityStore.h"
#include "VantrelKit/Identity/GatewayDeviceAuthPayload.h"
#include "VantrelProtocol/Json.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QWebSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace vantrel;
using protocol::AnyCodable;
using vantrel::devgateway::DevGateway;
using vantrel::devgateway::DevGatewayOptions;
using vantrel::test::waitUntil;

namespace {

class RawClient
{
public:
    explicit RawClient(const QUrl &url)
    {
        QObject::connect(&m_socket, &QWebSocket::binaryMessageReceived, &m_socket, [this](const QByteArray &b) {
            if (auto v = protocol::Json::parse(b))
                m_frames.append(*v);
        });
        m_socket.open(url);
    }

    std::optional<AnyCodable> next(int timeoutMs = 3000)
    {
        if (!waitUntil([&] { return !m_frames.isEmpty(); }, timeoutMs))
            return std::nullopt;
        return m_frames.takeFirst();
    }

    // The next frame that is a response to `id`.
    std::optional<AnyCodable> response(const QString &id)
    {
        while (auto frame = next()) {
            if (frame->find(QStringLiteral("id")) && frame->find(QStringLiteral("id"))->asString() == id)
                return frame;
        }
        return std::nullopt;
    }

    QString request(const QString &method, AnyCodable params)
    {
        const QString id = QString::number(++m_nextId);
        const AnyCodable frame(
            AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("req") }, { QStringLiteral("id"), id },
                { QStringLiteral("method"), method }, { QStringLiteral("params"), std::move(params) } });
        m_socket.sendBinaryMessage(*protocol::Json::serialize(frame));
        return id;
    }

    QString nonce()
    {
        auto challenge = next();
        if (!challenge)
            return {};
        return challenge->find(QStringLiteral("payload"))->find(QStringLiteral("nonce"))->asString();
    }

    QWebSocket m_socket;
    QList<AnyCodable> m_frames;
    int m_nextId = 0;
};

AnyCodable::Object client()
{
    return { { QStringLiteral("id"), QStringLiteral("vantrel-macos") },
        { QStringLiteral("mode"), QStringLiteral("ui") }, { QStringLiteral("platform"), QStringLiteral("Linux 6.1.0") },
        { QStringLiteral("deviceFamily"), QStringLiteral("Mac") },
        { QStringLiteral("version"), QStringLiteral("dev") } };
}

AnyCodable connectParams(const QString &nonce, AnyCodable::Object auth, const DeviceIdentity *identity,
    const QString &signatureToken, const QString &signNonce = {})
{
    AnyCodable::Object params { { QStringLiteral("minProtocol"), qint64(3) },
        { QStringLiteral("maxProtocol"), qint64(3) }, { QStringLiteral("client"), client() },
        { QStringLiteral("caps"), AnyCodable::Array {} }, { QStringLiteral("role"), QStringLiteral("operator") },
        { QStringLiteral("scopes"), AnyCodable::Array { AnyCodable("operator.read") } } };
    if (!auth.empty())
        params[QStringLiteral("auth")] = auth;
    if (identity) {
        const qint64 at = QDateTime::currentMSecsSinceEpoch();
        const QString usedNonce = signNonce.isEmpty() ? nonce : signNonce;
        const QString text = GatewayDeviceAuthPayload::buildV3(identity->deviceId, QStringLiteral("vantrel-macos"),
            QStringLiteral("ui"), QStringLiteral("operator"), { QStringLiteral("operator.read") }, at, signatureToken,
            usedNonce, QStringLiteral("Linux 6.1.0"), QStringLiteral("Mac"));
        params[QStringLiteral("device")]
            = *GatewayDeviceAuthPayload::signedDeviceDictionary(text, *identity, at, usedNonce);
    }
    return AnyCodable(params);
}

QString detailCode(const AnyCodable &response)
{
    const auto *code
        = response.find(QStringLiteral("error"))->find(QStringLiteral("details"))->find(QStringLiteral("code"));
    return code ? code->asString() : QString();
}

} // namespace

TEST(DevGateway, RefusesNonLoopbackByDefault)
{
    DevGatewayOptions options;
    options.bindAddress = QHostAddress(QStringLiteral("0.0.0.0"));
    DevGateway gateway(options);
    EXPECT_FALSE(gateway.listen());
}

TEST(DevGateway, VerifiesTheSignedConnectAndIssuesDeviceTokens)
{
    std::unique_ptr<DevGateway> gateway(DevGateway::start(0, QStringLiteral("secret"), {}));
    ASSERT_TRUE(gateway);
    const DeviceIdentity identity = DeviceIdentityStore::generate();
    const auto token = [](const QString &t) { return AnyCodable::Object { { QStringLiteral("token"), t } }; };

    struct Case
    {
        const char *name;
        AnyCodable::Object auth;
        bool withDevice;
        QString signNonce; // empty: the real one
        QString expectedCode; // empty: accepted
    };
    const QList<Case> cases {
        { "no token", {}, true, {}, QStringLiteral("AUTH_TOKEN_MISSING") },
        { "wrong token", token(QStringLiteral("nope")), true, {}, QStringLiteral("AUTH_TOKEN_MISMATCH") },
        { "stale nonce", token(QStringLiteral("secret")), true, QStringLiteral("old"),
            QStringLiteral("DEVICE_AUTH_NONCE_MISMATCH") },
        { "accepted", token(QStringLiteral("secret")), true, {}, {} },
        { "accepted without device", token(QStringLiteral("secret")), false, {}, {} },
    };
    for (const Case &c : cases) {
        RawClient client(gateway->url());
        const QString nonce = client.nonce();
        ASSERT_FALSE(nonce.isEmpty()) << c.name;
        const QString signatureToken
            = c.auth.count(QStringLiteral("token")) ? c.auth.at(QStringLiteral("token")).asString() : QString();
        const auto response = client.response(client.request(QStringLiteral("connect"),
            connectParams(nonce, c.auth, c.withDevice ? &identity : nullptr, signatureToken, c.signNonce)));
        ASSERT_TRUE(response) << c.name;
        const bool ok = response->find(QStringLiteral("ok"))->asBool();
        if (c.expectedCode.isEmpty()) {
            EXPECT_TRUE(ok) << c.name;
        } else {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(detailCode(*response), c.expectedCode) << c.name;
        }
    }
    const auto issued = gateway->issuedDeviceToken(identity.deviceId, QStringLiteral("operator"));
    ASSERT_TRUE(issued);

    // A wrong shared token is now retryable with the device token, which is then accepted.
    RawClient again(gateway->url());
    QString nonce = again.nonce();
    auto rejected = again.response(again.request(QStringLiteral("connect"),
        connectParams(nonce, token(QStringLiteral("nope")), &identity, QStringLiteral("nope"))));
    ASSERT_TRUE(rejected);
    const auto *details = rejected->find(QStringLiteral("error"))->find(QStringLiteral("details"));
    EXPECT_TRUE(details->find(QStringLiteral("canRetryWithDeviceToken"))->asBool());
    EXPECT_EQ(
        details->find(QStringLiteral("recommendedNextStep"))->asString(), QStringLiteral("retry_with_device_token"));

    RawClient retry(gateway->url());
    nonce = retry.nonce();
    auto accepted = retry.response(retry.request(QStringLiteral("connect"),
        connectParams(nonce,
            { { QStringLiteral("token"), QStringLiteral("nope") }, { QStringLiteral("deviceToken"), *issued } },
            &identity, QStringLiteral("nope"))));
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(accepted->find(QStringLiteral("ok"))->asBool());
}

TEST(DevGateway, AnswersHealthEchoAndGuardedConfigWrites)
{
    std::unique_ptr<DevGateway> gateway(DevGateway::start(0, {}, {}));
    ASSERT_TRUE(gateway);
    RawClient client(gateway->url());
    const QString nonce = client.nonce();
    auto hello = client.response(client.request(QStringLiteral("connect"), connectParams(nonce, {}, nullptr, {})));
    ASSERT_TRUE(hello);
    const auto *payload = hello->find(QStringLiteral("payload"));
    ASSERT_TRUE(payload);
    EXPECT_TRUE(protocol::HelloOk::fromJson(*payload));
    EXPECT_TRUE(payload->find(QStringLiteral("policy"))->find(QStringLiteral("tickIntervalMs")));

    auto health = client.response(client.request(QStringLiteral("health"), AnyCodable()));
    EXPECT_TRUE(health->find(QStringLiteral("payload"))->find(QStringLiteral("ok"))->asBool());

    const AnyCodable echoParams(AnyCodable::Object { { QStringLiteral("n"), qint64(9007199254740993) } });
    auto echo = client.response(client.request(QStringLiteral("echo"), echoParams));
    EXPECT_EQ(*echo->find(QStringLiteral("payload")), echoParams);

    auto got = client.response(client.request(QStringLiteral("config.get"), AnyCodable()));
    const QString hash = got->find(QStringLiteral("payload"))->find(QStringLiteral("hash"))->asString();
    auto stale = client.response(client.request(QStringLiteral("config.set"),
        AnyCodable(AnyCodable::Object {
            { QStringLiteral("raw"), QStringLiteral("{}") }, { QStringLiteral("baseHash"), QStringLiteral("x") } })));
    EXPECT_FALSE(stale->find(QStringLiteral("ok"))->asBool());
    auto bad = client.response(client.request(QStringLiteral("config.set"),
        AnyCodable(AnyCodable::Object { { QStringLiteral("raw"), QStringLiteral("[1,") } })));
    EXPECT_FALSE(bad->find(QStringLiteral("ok"))->asBool());
    auto set = client.response(client.request(QStringLiteral("config.set"),
        AnyCodable(AnyCodable::Object { { QStringLiteral("raw"), QStringLiteral(R"({"gateway":{"mode":"local"}})") },
            { QStringLiteral("baseHash"), hash } })));
    EXPECT_TRUE(set->find(QStringLiteral("ok"))->asBool());
    auto reread = client.response(client.request(QStringLiteral("config.get"), AnyCodable()));
    EXPECT_NE(reread->find(QStringLiteral("payload"))->find(QStringLiteral("hash"))->asString(), hash);

    auto unknown = client.response(client.request(QStringLiteral("no.such.method"), AnyCodable()));
    EXPECT_FALSE(unknown->find(QStringLiteral("ok"))->asBool());
}

// Small frames leave at once on both ends: with Nagle's algorithm on, a reply behind a stream
// of events waited for the peer's delayed acknowledgement.
TEST(DevGatewayTransport, TheChannelSocketSendsWithoutDelay)
{
    vantrel::test::IsolatedEnvironment env;
    DevGatewayOptions options;
    options.tickIntervalMs = 60000;
    DevGateway gateway(options);
    ASSERT_TRUE(gateway.listen()) << gateway.errorString().toStdString();
    QtWebSocketTask task(gateway.url());
    task.resume();
    ASSERT_TRUE(waitUntil([&] { return task.socket().state() == QAbstractSocket::ConnectedState; }));
    const auto sockets = task.socket().findChildren<QAbstractSocket *>();
    ASSERT_FALSE(sockets.isEmpty());
    for (QAbstractSocket *tcp : sockets) {
        int flag = 0;
        socklen_t size = sizeof flag;
        ASSERT_EQ(getsockopt(int(tcp->socketDescriptor()), IPPROTO_TCP, TCP_NODELAY, &flag, &size), 0);
        EXPECT_NE(flag, 0);
    }
    task.cancel(1000);
}
