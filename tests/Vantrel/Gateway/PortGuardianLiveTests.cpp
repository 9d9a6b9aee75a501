// The port guardian against real listeners: lsof, ps, /proc and kill on this machine. Each
// test starts its own listener on a free loopback port it owns.

#include "Vantrel/Gateway/GatewayLaunchAgentManager.h"
#include "Vantrel/Gateway/PortGuardian.h"
#include "Vantrel/Gateway/ToolContext.h"
#include "Vantrel/Platform/ProcessRunner.h"

#include "GatewayTestSupport.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vantrel;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;

namespace {

// perl is part of every Debian system. It binds a free loopback port, prints it, and then
// answers each connection as an HTTP server, just closes it, or holds it open without a word
// (a listener too busy to answer).
const char listenerScript[]
    = "use IO::Socket::INET; $| = 1; my @held;"
      "my $s = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Listen => 5, ReuseAddr => 1) or die;"
      "print $s->sockport, \"\\n\";"
      "while (my $c = $s->accept) {"
      "  if ($ARGV[0] eq 'hold') { push @held, $c; next; }"
      "  if ($ARGV[0] eq 'http') { my $l = <$c>; print $c \"HTTP/1.0 404 Not Found\\r\\nContent-Length: "
      "0\\r\\n\\r\\n\"; }"
      "  close $c; }";

enum class Answer { http, close, hold };

class Listener
{
public:
    explicit Listener(Answer answer, QStringList prefix = {})
    {
        QStringList args = prefix;
        const QString perl = QStringLiteral("/usr/bin/perl");
        QString program = perl;
        if (!args.isEmpty())
            program = args.takeFirst(), args << perl;
        const char *mode = answer == Answer::http ? "http" : answer == Answer::hold ? "hold" : "plain";
        args << QStringLiteral("-e") << QString::fromUtf8(listenerScript) << QString::fromLatin1(mode);
        m_process.setProgram(program);
        m_process.setArguments(args);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return;
        test::waitUntil([&] { return m_process.canReadLine() || m_process.state() != QProcess::Running; }, 5000);
        m_port = m_process.readLine().trimmed().toInt();
    }
    ~Listener()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    int port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    bool running() { return m_process.state() == QProcess::Running; }
    bool endsWithin(int ms)
    {
        return test::waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, ms);
    }

private:
    QProcess m_process;
    int m_port = 0;
};

// The system's runner, counting what it starts (lsof is started through env).
class CountingRunner : public ProcessRunner
{
public:
    QCoro::Task<ProcessOutcome> run(ProcessSpec spec) override
    {
        const QString program = QFileInfo(spec.program).fileName();
        ++m_runs[program == QLatin1String("env") ? QFileInfo(spec.arguments.value(1)).fileName() : program];
        return ProcessRunner::system().run(std::move(spec));
    }
    int runs(const QString &tool) const { return m_runs.value(tool); }

private:
    QHash<QString, int> m_runs;
};

PortGuardian::Options optionsFor(const QTemporaryDir &dir, int port, QStringList *log)
{
    PortGuardian::Options options;
    options.recordsPath = dir.filePath(QStringLiteral("port-guard.json"));
    options.gatewayPort = [port] { return port; };
    options.logTap = [log](LogLevel, const QString &message) { log->append(message); };
    options.attachOnly = [] { return false; };
    return options;
}

} // namespace

TEST(PortGuardianLive, DescribesItsOwnListener)
{
    Listener listener(Answer::close);
    ASSERT_GT(listener.port(), 0);
    QTemporaryDir dir;
    QStringList log;
    PortGuardian guardian(optionsFor(dir, listener.port(), &log));
    const auto descriptor = runTask(guardian.describe(listener.port()));
    ASSERT_TRUE(descriptor && descriptor->has_value());
    EXPECT_EQ((*descriptor)->pid, listener.pid());
    EXPECT_EQ((*descriptor)->command, QStringLiteral("perl"));
    EXPECT_TRUE((*descriptor)->executablePath.value_or(QString()).endsWith(QStringLiteral("/perl")));
    EXPECT_EQ(runTask(guardian.isListening(listener.port(), qint32(listener.pid()))), true);
    EXPECT_EQ(runTask(guardian.isListening(listener.port(), qint32(listener.pid()) + 100000)), false);
}

TEST(PortGuardianLive, QuestionsAskedTogetherShareOneLook)
{
    Listener listener(Answer::close);
    ASSERT_GT(listener.port(), 0);
    QTemporaryDir dir;
    QStringList log;
    CountingRunner runner;
    PortGuardian::Options options = optionsFor(dir, listener.port(), &log);
    options.runner = &runner;
    PortGuardian guardian(options);
    // Started together, as at launch: the second waits for the first one's lsof and ps.
    auto first = guardian.describe(listener.port());
    auto second = guardian.describe(listener.port());
    const auto a = runTask(std::move(first));
    const auto b = runTask(std::move(second));
    ASSERT_TRUE(a && a->has_value() && b && b->has_value());
    EXPECT_EQ((*a)->pid, listener.pid());
    EXPECT_EQ((*b)->pid, listener.pid());
    EXPECT_EQ(runner.runs(QStringLiteral("lsof")), 1);
    EXPECT_EQ(runner.runs(QStringLiteral("ps")), 1);
    // Asked again afterwards: a fresh look.
    EXPECT_EQ(runTask(guardian.isListening(listener.port(), qint32(listener.pid()))), true);
    EXPECT_EQ(runner.runs(QStringLiteral("lsof")), 2);
}

TEST(PortGuardianLive, SweepTerminatesAStrangerThatIsNoGateway)
{
    Listener listener(Answer::close);
    ASSERT_GT(listener.port(), 0);
    QTemporaryDir dir;
    QStringList log;
    PortGuardian guardian(optionsFor(dir, listener.port(), &log));
    ASSERT_TRUE(runVoidTask(guardian.sweep(ConnectionMode::local)));
    EXPECT_TRUE(listener.endsWithin(5000));
    EXPECT_TRUE(log.join(u'|').contains(QStringLiteral("; terminated"))) << log.join(u'|').toStdString();
}

TEST(PortGuardianLive, SweepLeavesAListenerThatDoesNotAnswerInTime)
{
    Listener listener(Answer::hold);
    ASSERT_GT(listener.port(), 0);
    QTemporaryDir dir;
    QStringList log;
    PortGuardian::Options options = optionsFor(dir, listener.port(), &log);
    options.probeTimeout = std::chrono::milliseconds(300);
    PortGuardian guardian(options);
    EXPECT_EQ(runTask(guardian.httpAnswer(listener.port(), 0.3)),
        std::optional<std::optional<bool>>(std::in_place, std::nullopt));
    EXPECT_EQ(runTask(guardian.challengeAnswer(listener.port(), 0.3)),
        std::optional<std::optional<bool>>(std::in_place, std::nullopt));
    ASSERT_TRUE(runVoidTask(guardian.sweep(ConnectionMode::local)));
    ASSERT_TRUE(runVoidTask(guardian.sweep(ConnectionMode::local)));
    EXPECT_TRUE(listener.running());
    EXPECT_EQ(log.filter(QStringLiteral("that did not answer in time — not killing")).size(), 2)
        << log.join(u'|').toStdString();
}

TEST(PortGuardianLive, AttachOnlySweepSignalsNothing)
{
    Listener listener(Answer::close);
    ASSERT_GT(listener.port(), 0);
    QTemporaryDir dir;
    QStringList log;
    // The marker that --attach-only and the debug switch set, read by the default.
    test::IsolatedEnvironment env;
    ASSERT_FALSE(GatewayLaunchAgentManager::setLaunchAgentWriteDisabled(ToolContext::current(), true));
    PortGuardian::Options options = optionsFor(dir, listener.port(), &log);
    options.attachOnly = nullptr;
    PortGuardian guardian(options);
    ASSERT_TRUE(runVoidTask(guardian.sweep(ConnectionMode::local)));
    EXPECT_TRUE(listener.running());
    EXPECT_TRUE(log.join(u'|').contains(QStringLiteral("while attach-only — not killing")))
        << log.join(u'|').toStdString();
}

TEST(PortGuardianLive, SweepLeavesAListenerThatAnswersAsAGateway)
{
    Listener listener(Answer::http);
    ASSERT_GT(listener.port(), 0);
    QTemporaryDir dir;
    QStringList log;
    PortGuardian guardian(optionsFor(dir, listener.port(), &log));
    ASSERT_TRUE(runVoidTask(guardian.sweep(ConnectionMode::local)));
    EXPECT_TRUE(listener.running());
    EXPECT_TRUE(log.join(u'|').contains(QStringLiteral("answers as a gateway"))) << log.join(u'|').toStdString();
}

TEST(PortGuardianLive, SweepNeverSignalsAnotherUsersProcess)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to start a listener as another user";
    Listener listener(Answer::close,
        { QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups") });
    ASSERT_GT(listener.port(), 0);
    QTemporaryDir dir;
    QStringList log;
    PortGuardian guardian(optionsFor(dir, listener.port(), &log));
    ASSERT_TRUE(runVoidTask(guardian.sweep(ConnectionMode::local)));
    EXPECT_TRUE(listener.running());
    EXPECT_TRUE(log.join(u'|').contains(QStringLiteral("of another user — not killing")))
        << log.join(u'|').toStdString();
}

TEST(PortGuardianLive, HealthProbe)
{
    Listener http(Answer::http);
    Listener plain(Answer::close);
    ASSERT_GT(http.port(), 0);
    ASSERT_GT(plain.port(), 0);
    QTemporaryDir dir;
    QStringList log;
    PortGuardian guardian(optionsFor(dir, http.port(), &log));
    EXPECT_EQ(runTask(guardian.probeGatewayHealth(http.port(), 2.0)), true);
    EXPECT_EQ(runTask(guardian.probeGatewayHealth(plain.port(), 2.0)), false);
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    EXPECT_EQ(runTask(guardian.probeGatewayHealth(port, 2.0)), false);
}

TEST(PortGuardianLive, DiagnoseLocalStranger)
{
    Listener listener(Answer::close);
    ASSERT_GT(listener.port(), 0);
    QTemporaryDir dir;
    QStringList log;
    PortGuardian guardian(optionsFor(dir, listener.port(), &log));
    const auto reports = runTask(guardian.diagnose(ConnectionMode::local));
    ASSERT_TRUE(reports && reports->size() == 1);
    EXPECT_EQ(reports->first().status, PortGuardian::PortReport::Status::interference);
    EXPECT_EQ(reports->first().text,
        QStringLiteral("Port %1 is held by perl (%2), expected Gateway websocket (node/tsx).")
            .arg(listener.port())
            .arg(listener.pid()));
    EXPECT_TRUE(reports->first().listeners.first().fullCommand.contains(QStringLiteral("IO::Socket::INET")));
    EXPECT_TRUE(listener.running());
}

#ifdef VANTREL_DEV_GATEWAY_PATH
#include "DevGateway.h"
#include "SlowRelay.h"

TEST(PortGuardianLive, ChallengeProbeRecognisesAGateway)
{
    auto *gateway = devgateway::DevGateway::start(0, QStringLiteral("t"), QString());
    ASSERT_NE(gateway, nullptr);
    std::unique_ptr<devgateway::DevGateway> owner(gateway);
    Listener plain(Answer::close);
    QTemporaryDir dir;
    QStringList log;
    PortGuardian guardian(optionsFor(dir, plain.port(), &log));
    EXPECT_EQ(runTask(guardian.probeGatewayChallenge(gateway->port(), 2.0)), true);
    EXPECT_EQ(runTask(guardian.probeGatewayChallenge(plain.port(), 2.0)), false);
}

TEST(PortGuardianLive, AGatewayThatAnswersLateIsUnknownNotAStranger)
{
    auto *started = devgateway::DevGateway::start(0, QStringLiteral("t"), QString());
    ASSERT_NE(started, nullptr);
    std::unique_ptr<devgateway::DevGateway> gateway(started);
    using std::chrono::milliseconds;
    const struct
    {
        const char *name;
        milliseconds hold; // before the relay connects onwards
        milliseconds limit; // the probes' own limit
        std::optional<bool> expected;
    } cases[] = {
        { "held past the limit", milliseconds(3500), milliseconds(500), std::nullopt },
        { "held within a generous limit", milliseconds(300), milliseconds(20000), true },
    };
    for (const auto &c : cases) {
        test::SlowRelay relay(quint16(gateway->port()), c.hold);
        ASSERT_TRUE(relay.isListening()) << c.name;
        QTemporaryDir dir;
        QStringList log;
        PortGuardian::Options options = optionsFor(dir, relay.port(), &log);
        options.probeTimeout = c.limit;
        PortGuardian guardian(options);
        const double seconds = double(c.limit.count()) / 1000.0;
        // Whether a plain HTTP request gets an answer from a WebSocket server is the server's
        // business; that it gets none in time through the held relay is not.
        if (!c.expected) {
            EXPECT_EQ(runTask(guardian.httpAnswer(relay.port(), seconds), 60000),
                std::optional<std::optional<bool>>(std::in_place, c.expected))
                << c.name;
        }
        EXPECT_EQ(runTask(guardian.challengeAnswer(relay.port(), seconds), 60000),
            std::optional<std::optional<bool>>(std::in_place, c.expected))
            << c.name;
        // The relay listens in this very process: a sweep that took "no answer yet" for "not a
        // gateway" would signal the test itself.
        ASSERT_TRUE(runVoidTask(guardian.sweep(ConnectionMode::local), 60000)) << c.name;
        EXPECT_TRUE(relay.isListening()) << c.name;
        EXPECT_EQ(log.filter(QStringLiteral("; terminated")), QStringList()) << c.name;
        EXPECT_EQ(
            log.filter(c.expected ? QStringLiteral("answers as a gateway") : QStringLiteral("did not answer in time"))
                .size(),
            1)
            << c.name << ": " << log.join(u'|').toStdString();
    }
}

TEST(PortGuardianLive, SweepKeepsAGatewayThatDoesNotLookLikeOurs)
{
    // vantrel-devgateway's command line has no "gateway-daemon": only its answer saves it.
    QProcess gateway;
    gateway.setProgram(QStringLiteral(VANTREL_DEV_GATEWAY_PATH));
    gateway.setArguments({ QStringLiteral("--port"), QStringLiteral("0") });
    gateway.start();
    ASSERT_TRUE(gateway.waitForStarted(5000));
    ASSERT_TRUE(test::waitUntil([&] { return gateway.canReadLine(); }, 5000));
    const int port = QUrl(QString::fromUtf8(gateway.readLine().trimmed().mid(13))).port();
    ASSERT_GT(port, 0);
    QTemporaryDir dir;
    QStringList log;
    PortGuardian guardian(optionsFor(dir, port, &log));
    ASSERT_TRUE(runVoidTask(guardian.sweep(ConnectionMode::local)));
    EXPECT_EQ(gateway.state(), QProcess::Running);
    EXPECT_TRUE(log.join(u'|').contains(QStringLiteral("answers as a gateway"))) << log.join(u'|').toStdString();
    gateway.kill();
    gateway.waitForFinished(5000);
}
#endif
