// The wide-area search against a fake dig (its name servers are tailnet addresses and its
// arguments carry no port, so no real server can stand in), and the tailnet serve search with a
// fake status and prober plus one real probe against a secure loopback WebSocket server.

#include "TestSupport.h"

#include "VantrelDiscovery/TailscaleServeGatewayDiscovery.h"
#include "VantrelDiscovery/WideAreaGatewayDiscovery.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <mutex>

using namespace vantrel;
namespace WA = vantrel::WideAreaGatewayDiscovery;
namespace TS = vantrel::TailscaleServeGatewayDiscovery;

namespace {

// Answers keyed on server, name and type; records every call. Locked, since the search may
// call it from several workers.
class FakeDig
{
public:
    void answer(const QString &server, const QString &name, const QString &type, const QString &output)
    {
        std::lock_guard lock(m_mutex);
        m_answers.insert(server + QLatin1Char('|') + name + QLatin1Char('|') + type, output);
    }
    WA::DiscoveryContext context(QString status)
    {
        WA::DiscoveryContext context;
        context.tailscaleStatus = [status]() -> QCoro::Task<std::optional<QString>> {
            auto copy = status; // a copy: co_return moves from what it names
            co_return copy;
        };
        context.dig = [this](QStringList arguments, double limit) { return run(std::move(arguments), limit); };
        context.domain = [] { return std::optional<QString>(QStringLiteral("example.com.")); };
        return context;
    }
    QList<QStringList> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    QCoro::Task<std::optional<QString>> run(QStringList arguments, double limit)
    {
        std::optional<QString> output;
        {
            std::lock_guard lock(m_mutex);
            m_calls.append(arguments);
            EXPECT_LE(limit, 0.2);
            EXPECT_EQ(arguments.size(), 6);
            const QString key = arguments.value(3).mid(1) + QLatin1Char('|') + arguments.value(4) + QLatin1Char('|')
                + arguments.value(5);
            if (m_answers.contains(key))
                output = m_answers.value(key);
        }
        co_return output;
    }

    mutable std::mutex m_mutex;
    QHash<QString, QString> m_answers;
    QList<QStringList> m_calls;
};

const QString browseName = QStringLiteral("_vantrel-gw._tcp.example.com");
const QString statusTwoServers
    = QStringLiteral(R"({"Self":{"TailscaleIPs":["100.64.0.1"]},"Peer":{"a":{"TailscaleIPs":["100.64.0.2"]}}})");

} // namespace

TEST(WideAreaDiscovery, FindsTheServerAndReadsRecords)
{
    FakeDig dig;
    const QString office = QStringLiteral("Office\\032Mac._vantrel-gw._tcp.example.com");
    const QString bare = QStringLiteral("Bare._vantrel-gw._tcp.example.com");
    dig.answer(QStringLiteral("100.64.0.2"), browseName, QStringLiteral("PTR"),
        office + QStringLiteral(".\n-evil._vantrel-gw._tcp.example.com.\n") + bare + QStringLiteral(".\nNoSrv.x."));
    dig.answer(
        QStringLiteral("100.64.0.2"), office, QStringLiteral("SRV"), QStringLiteral("0 0 18789 gw.example.com."));
    dig.answer(QStringLiteral("100.64.0.2"), office, QStringLiteral("TXT"),
        QStringLiteral("\"displayName=Office\" \"sshPort=2222\" \"lanHost=office.local\""));
    dig.answer(QStringLiteral("100.64.0.2"), bare, QStringLiteral("SRV"), QStringLiteral("0 0 443 bare.example.com."));
    const auto beacons = test::runTask(WA::discover(5.0, dig.context(statusTwoServers)));
    ASSERT_TRUE(beacons);
    ASSERT_EQ(beacons->size(), 2);
    EXPECT_EQ(beacons->at(0).instanceName, QStringLiteral("Office Mac"));
    EXPECT_EQ(beacons->at(0).displayName, QStringLiteral("Office"));
    EXPECT_EQ(beacons->at(0).host, QStringLiteral("gw.example.com"));
    EXPECT_EQ(beacons->at(0).port, 18789);
    EXPECT_EQ(beacons->at(0).sshPort, 2222);
    EXPECT_EQ(beacons->at(0).lanHost, QStringLiteral("office.local"));
    EXPECT_EQ(beacons->at(1).displayName, QStringLiteral("Bare"));
    EXPECT_FALSE(beacons->at(1).sshPort);
    for (const QStringList &call : dig.calls()) {
        EXPECT_EQ(call.mid(0, 3),
            (QStringList { QStringLiteral("+short"), QStringLiteral("+time=1"), QStringLiteral("+tries=1") }));
        EXPECT_FALSE(call[4].startsWith(QLatin1Char('-'))) << "a name from the answer reached dig as an option";
    }
}

TEST(WideAreaDiscovery, NothingWithoutCandidatesOrBudget)
{
    FakeDig dig;
    EXPECT_TRUE(test::runTask(WA::discover(5.0, dig.context(QStringLiteral("{}"))))->isEmpty());
    EXPECT_TRUE(test::runTask(WA::discover(0, dig.context(statusTwoServers)))->isEmpty());
    EXPECT_TRUE(dig.calls().isEmpty());
    // No server answers: each is asked once.
    EXPECT_TRUE(test::runTask(WA::discover(5.0, dig.context(statusTwoServers)))->isEmpty());
    EXPECT_EQ(dig.calls().size(), 2);
}

TEST(WideAreaDiscovery, AsksAtMostFortyServers)
{
    FakeDig dig;
    QStringList ips;
    for (int i = 1; i <= 45; ++i)
        ips.append(QStringLiteral("\"100.64.0.%1\"").arg(i));
    const QString status = QStringLiteral(R"({"Self":{"TailscaleIPs":[%1]}})").arg(ips.join(QLatin1Char(',')));
    EXPECT_TRUE(test::runTask(WA::discover(5.0, dig.context(status)))->isEmpty());
    EXPECT_EQ(dig.calls().size(), 40);
}

namespace {

TS::DiscoveryContext tailnetContext(QString status, std::shared_ptr<QStringList> probed, QSet<QString> gateways)
{
    TS::DiscoveryContext context;
    context.tailscaleStatus = [status]() -> QCoro::Task<std::optional<QString>> {
        auto copy = status;
        co_return copy;
    };
    context.probeHost = [probed, gateways](QString host, double limit) -> QCoro::Task<bool> {
        probed->append(host);
        EXPECT_LE(limit, 1.6);
        co_return gateways.contains(host);
    };
    return context;
}

} // namespace

TEST(TailnetServeDiscovery, ProbesOnlineDistinctPeersAndSorts)
{
    const QString status = QStringLiteral(R"({"Self":{"DNSName":"me.tail.ts.net."},"Peer":{
        "1":{"DNSName":"ME.tail.ts.net.","HostName":"me"},
        "2":{"DNSName":"zed.tail.ts.net.","HostName":"Zed"},
        "3":{"DNSName":"Alpha.tail.ts.net.","HostName":" "},
        "4":{"DNSName":"alpha.tail.ts.net","HostName":"dup"},
        "5":{"DNSName":"off.tail.ts.net.","Online":false},
        "6":{"HostName":"nodns"}}})");
    auto probed = std::make_shared<QStringList>();
    const auto beacons = test::runTask(TS::discover(2.4,
        tailnetContext(status, probed, { QStringLiteral("zed.tail.ts.net"), QStringLiteral("alpha.tail.ts.net") })));
    ASSERT_TRUE(beacons);
    probed->sort();
    EXPECT_EQ(*probed, (QStringList { QStringLiteral("alpha.tail.ts.net"), QStringLiteral("zed.tail.ts.net") }));
    ASSERT_EQ(beacons->size(), 2);
    EXPECT_EQ(beacons->at(0).displayName, QStringLiteral("alpha"));
    EXPECT_EQ(beacons->at(1).displayName, QStringLiteral("Zed"));
    EXPECT_EQ(beacons->at(1).host, beacons->at(1).tailnetDns);
    EXPECT_EQ(beacons->at(1).port, 443);
}

TEST(TailnetServeDiscovery, BoundsAndBadStatus)
{
    auto probed = std::make_shared<QStringList>();
    QStringList peers;
    for (int i = 0; i < 40; ++i)
        peers.append(QStringLiteral("\"%1\":{\"DNSName\":\"p%1.ts.net.\"}").arg(i));
    const QString status = QStringLiteral("{\"Peer\":{%1}}").arg(peers.join(QLatin1Char(',')));
    test::runTask(TS::discover(2.4, tailnetContext(status, probed, {})));
    EXPECT_EQ(probed->size(), 32);
    probed->clear();
    EXPECT_TRUE(test::runTask(TS::discover(0, tailnetContext(status, probed, {})))->isEmpty());
    EXPECT_TRUE(
        test::runTask(TS::discover(2, tailnetContext(QStringLiteral(R"({"Self":{}})"), probed, {})))->isEmpty());
    EXPECT_TRUE(probed->isEmpty());
    EXPECT_DOUBLE_EQ(TS::perProbeLimit(2.4), 1.08);
    EXPECT_DOUBLE_EQ(TS::perProbeLimit(0.2), 0.5);
    EXPECT_DOUBLE_EQ(TS::perProbeLimit(10), 1.6);
}

TEST(TailnetServeDiscovery, ChallengeRecognition)
{
    EXPECT_TRUE(TS::isConnectChallenge(R"({"type":"event","event":"connect.challenge","payload":{}})"));
    EXPECT_FALSE(TS::isConnectChallenge(R"({"type":"res","event":"connect.challenge"})"));
    EXPECT_FALSE(TS::isConnectChallenge(R"([{"type":"event","event":"connect.challenge"}])"));
    EXPECT_FALSE(TS::isConnectChallenge("not json"));
}

namespace {

// A self-signed certificate for "localhost", made with openssl.
struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;
};

std::optional<TestCertificate> makeCertificate(const QTemporaryDir &dir)
{
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
            QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath,
            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
            QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost") });
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return std::nullopt;
    QFile keyFile(keyPath), certFile(certPath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    return TestCertificate { QSslCertificate(certFile.readAll()), QSslKey(keyFile.readAll(), QSsl::Rsa) };
}

} // namespace

TEST(TailnetServeProbe, FindsTheChallengeAfterOtherEventsOverTls)
{
    QTemporaryDir dir;
    const auto cert = makeCertificate(dir);
    ASSERT_TRUE(cert) << "openssl could not make a test certificate";
    QWebSocketServer server(QStringLiteral("gateway"), QWebSocketServer::SecureMode);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(cert->certificate);
    ssl.setPrivateKey(cert->key);
    server.setSslConfiguration(ssl);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&server] {
        QWebSocket *client = server.nextPendingConnection();
        client->setParent(&server);
        client->sendTextMessage(QStringLiteral(R"({"type":"event","event":"tick"})"));
        client->sendBinaryMessage(R"({"type":"event","event":"connect.challenge","payload":{"nonce":"n"}})");
    });
    TS::ProbeOptions trusted { server.serverPort(), { cert->certificate } };
    EXPECT_EQ(test::runTask(TS::probeHostForGatewayChallenge(QStringLiteral("localhost"), 5.0, trusted)), true);
    // Without the test root the default checks refuse the certificate.
    TS::ProbeOptions untrusted { server.serverPort(), {} };
    EXPECT_EQ(test::runTask(TS::probeHostForGatewayChallenge(QStringLiteral("localhost"), 5.0, untrusted)), false);
}
