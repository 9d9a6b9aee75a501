// Silent node approval: the real ssh client against a test-owned sshd on loopback.
#include "Vantrel/Pairing/NodePairingApprovalPrompter.h"

#include "DevGatewayPairingHandlers.h"
#include "PairingTestRig.h"

#include "../Remote/SshdFixture.h"
#include "../StatusItem/DevGatewayFixture.h"
#include "MissingTool.h"

#include <QFile>

using namespace vantrel;
using protocol::AnyCodable;
using vantrel::test::waitUntil;

namespace {

class SilentNodeApproval : public test::DevGatewayFixture
{
protected:
    void SetUp() override
    {
        test::DevGatewayFixture::SetUp();
        QString whyNot;
        server = test::SshdServer::start(&whyNot);
        if (!server)
            VANTREL_MISSING_TOOL() << whyNot.toStdString();
    }

    // An ssh that uses the test's configuration and the given key; known hosts as asked.
    QString sshWith(const QString &key, bool hostKnown)
    {
        QFile known(server->knownHosts());
        if (known.open(QIODevice::WriteOnly | QIODevice::Truncate) && hostKnown) {
            QFile pub(server->path(QStringLiteral("host_ed25519.pub")));
            if (pub.open(QIODevice::ReadOnly))
                known.write("[127.0.0.1]:" + QByteArray::number(server->port()) + ' ' + pub.readAll());
        }
        known.close();
        const QString path = server->path(QStringLiteral("probe-ssh"));
        test::writeScript(path,
            QByteArrayLiteral("exec /usr/bin/ssh -F '") + server->path(QStringLiteral("ssh_config")).toUtf8()
                + QByteArrayLiteral("' -i '") + key.toUtf8() + QByteArrayLiteral("' \"$@\"\n"));
        return path;
    }

    std::unique_ptr<NodePairingApprovalPrompter> make(const QString &sshProgram, bool remoteOverSSH = true)
    {
        NodePairingApprovalPrompter::Environment env;
        env.pairing = PairingEnvironment { connection.get(), &alerts, clock.sleep() };
        env.notificationsAuthorized = []() -> QCoro::Task<bool> { co_return true; };
        env.notify = [this](QString title, QString body) -> QCoro::Task<void> {
            notifications << title + QLatin1Char('|') + body;
            co_return;
        };
        env.silent.enabled = [] { return true; };
        env.silent.remoteOverSSH = [remoteOverSSH] { return remoteOverSSH; };
        env.silent.remoteTarget = [this] { return server->target(); };
        env.silent.localUser = [this] { return server->user(); };
        env.silent.sshProgram = sshProgram;
        return std::make_unique<NodePairingApprovalPrompter>(std::move(env));
    }

    void queueSilent(const QString &id)
    {
        gateway->state().pendingNodePairs.push_back(AnyCodable(AnyCodable::Object { { QStringLiteral("requestId"), id },
            { QStringLiteral("nodeId"), QStringLiteral("node-") + id }, { QStringLiteral("silent"), true },
            { QStringLiteral("ts"), 1.0 } }));
    }

    std::unique_ptr<test::SshdServer> server;
    test::FakeAlerts alerts;
    test::ManualClock clock;
    QStringList notifications;
};

// A probe may take its whole limit; the tests wait that and half a minute more (an ssh login on a
// loaded machine takes seconds).
const int probeWaitMs = int(NodeSilentApprovalSettings {}.probeTimeout.count()) + 30000;

TEST_F(SilentNodeApproval, AnAcceptedKeyApprovesWithoutAnAlert)
{
    queueSilent(QStringLiteral("s1"));
    auto prompter = make(sshWith(server->clientKey(), true));
    prompter->start();
    ASSERT_TRUE(waitUntil([&] { return !notifications.isEmpty(); }, probeWaitMs));
    EXPECT_EQ(notifications.front(), QStringLiteral("Node pairing approved|node-s1\n(via silent-ssh)"));
    EXPECT_TRUE(gateway->state().pairingDecisions.contains(QStringLiteral("node.pair.approve s1")));
    EXPECT_TRUE(alerts.shown.empty());
    ASSERT_TRUE(waitUntil([&] { return prompter->pendingCount() == 0; }));
}

TEST_F(SilentNodeApproval, ARefusedKeyOrAnUnknownHostShowsTheAlert)
{
    for (const bool knownHost : { true, false }) {
        SCOPED_TRACE(knownHost ? "refused key" : "unknown host key");
        gateway->state().pendingNodePairs.clear();
        queueSilent(knownHost ? QStringLiteral("k1") : QStringLiteral("h1"));
        const QString key = knownHost ? server->strangerKey() : server->clientKey();
        alerts.shown.clear();
        auto prompter = make(sshWith(key, knownHost));
        prompter->start();
        ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1; }, probeWaitMs));
        EXPECT_TRUE(gateway->state().pairingDecisions.isEmpty());
        EXPECT_TRUE(notifications.isEmpty());
        prompter->stop();
    }
}

TEST_F(SilentNodeApproval, OutsideRemoteModeOverSSHNothingIsProbed)
{
    queueSilent(QStringLiteral("m1"));
    // A program that would approve anything: it must not run.
    const QString marker = server->path(QStringLiteral("ran"));
    const QString program = server->path(QStringLiteral("yes-ssh"));
    test::writeScript(program, QByteArrayLiteral("touch '") + marker.toUtf8() + QByteArrayLiteral("'\nexit 0\n"));
    auto prompter = make(program, false);
    prompter->start();
    ASSERT_TRUE(waitUntil([&] { return alerts.openCount() == 1; }));
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(SilentNodeApprovalRules, ProbeRefusesUnsafeTargetsAndKeepsTheSeparator)
{
    const auto args = CommandResolver::sshArguments(
        *CommandResolver::makeSSHTarget(QStringLiteral("me"), QStringLiteral("gw.local"), 22), QString(),
        NodeSilentApproval::probeOptions(), { QStringLiteral("/usr/bin/true") });
    EXPECT_TRUE(args.contains(QStringLiteral("StrictHostKeyChecking=yes")));
    EXPECT_EQ(args.mid(args.size() - 5),
        (QStringList { QStringLiteral("-p"), QStringLiteral("22"), QStringLiteral("--"), QStringLiteral("me@gw.local"),
            QStringLiteral("/usr/bin/true") }));
    EXPECT_FALSE(test::runTask(NodeSilentApproval::probeSSH(QStringLiteral("/bin/true"), QStringLiteral("me"),
                                   QStringLiteral("-oProxyCommand=x"), 22, std::chrono::seconds(5)))
                     .value_or(true));

    NodeSilentApprovalSettings settings;
    settings.remoteOverSSH = [] { return true; };
    settings.localUser = [] { return QStringLiteral("me"); };
    const Logger logger = Logger::make(QStringLiteral("test"));
    settings.remoteTarget = [] { return QStringLiteral("ssh other@gw:2222"); };
    EXPECT_FALSE(NodeSilentApproval::resolveSSHTarget(settings, logger));
    settings.remoteTarget = [] { return QStringLiteral("gw:2222"); };
    const auto target = NodeSilentApproval::resolveSSHTarget(settings, logger);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->host, QStringLiteral("gw"));
    EXPECT_EQ(target->port, 2222);
    settings.remoteOverSSH = [] { return false; };
    EXPECT_FALSE(NodeSilentApproval::resolveSSHTarget(settings, logger));
}

} // namespace
