// Browsing for real: a private system bus and an avahi-daemon confined to the loopback
// interface (IPv4 only, publishing nothing of its own but its addresses), gateways announced
// with avahi-publish, and the model with its Avahi backends finding, resolving and dropping
// them. Runs as its own ctest entry (VANTREL_AVAHI_LOOPBACK_TESTS=1, one at a time): the
// daemon needs root and keeps a pid file under /run.

#include "TestSupport.h"

#include "VantrelDiscovery/GatewayDiscoveryModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vantrel;

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

class LoopbackAvahi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("VANTREL_AVAHI_LOOPBACK_TESTS") != QLatin1String("1"))
            GTEST_SKIP() << "runs as the ctest entry VantrelDiscoveryTests.LoopbackAvahi";
        if (geteuid() != 0)
            GTEST_SKIP() << "avahi-daemon needs root; skipped when not root";
        for (const char *tool : { "dbus-daemon", "avahi-daemon", "avahi-publish" })
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool << " is missing (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(m_dir.isValid());
        const QString busPath = m_dir.filePath(QStringLiteral("bus"));
        writeFile(m_dir.filePath(QStringLiteral("bus.conf")),
            QByteArrayLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n"
                              "<type>system</type>\n<listen>unix:path=")
                + busPath.toUtf8()
                + QByteArrayLiteral("</listen>\n<auth>EXTERNAL</auth>\n<policy context=\"default\">\n"
                                    "<allow user=\"*\"/><allow own=\"*\"/>\n"
                                    "<allow send_type=\"method_call\"/><allow send_type=\"signal\"/>\n"
                                    "<allow send_type=\"method_return\"/><allow send_type=\"error\"/>\n"
                                    "<allow receive_type=\"method_call\"/><allow receive_type=\"signal\"/>\n"
                                    "<allow receive_type=\"method_return\"/><allow receive_type=\"error\"/>\n"
                                    "</policy>\n</busconfig>\n"));
        writeFile(m_dir.filePath(QStringLiteral("avahi.conf")),
            QByteArrayLiteral("[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n"
                              "ratelimit-interval-usec=0\n[wide-area]\nenable-wide-area=no\n"
                              "[publish]\npublish-workstation=no\npublish-hinfo=no\npublish-domain=no\n"
                              "[reflector]\nenable-reflector=no\n"));
        m_previousBus = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        const QByteArray address = "unix:path=" + busPath.toUtf8();
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
        m_environment = QProcessEnvironment::systemEnvironment();

        start(m_bus, QStringLiteral("dbus-daemon"),
            { QStringLiteral("--config-file=") + m_dir.filePath(QStringLiteral("bus.conf")), QStringLiteral("--nofork"),
                QStringLiteral("--nopidfile") });
        ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(busPath); }, 10000)) << "the test bus did not start";
        QDir().mkpath(QStringLiteral("/run/avahi-daemon"));
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        start(m_daemon, QStringLiteral("avahi-daemon"),
            { QStringLiteral("-f"), m_dir.filePath(QStringLiteral("avahi.conf")), QStringLiteral("--no-drop-root"),
                QStringLiteral("--no-chroot"), QStringLiteral("--no-rlimits") });
        QByteArray log;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                log += m_daemon.readAll();
                return log.contains("Server startup complete") || m_daemon.state() == QProcess::NotRunning;
            },
            15000))
            << log.constData();
        ASSERT_TRUE(log.contains("Server startup complete")) << log.constData();
    }

    void TearDown() override
    {
        for (auto &publisher : m_publishers)
            stop(*publisher);
        stop(m_daemon);
        stop(m_bus);
        if (!m_previousBus.isNull())
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_previousBus);
        else
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    void start(QProcess &process, const QString &program, const QStringList &arguments)
    {
        process.setProcessEnvironment(m_environment);
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForStarted(10000)) << program.toStdString();
    }

    static void stop(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QProcess &publish(const QString &name, int port, const QStringList &txt)
    {
        m_publishers.push_back(std::make_unique<QProcess>());
        QProcess &process = *m_publishers.back();
        process.setProcessChannelMode(QProcess::MergedChannels);
        start(process, QStringLiteral("avahi-publish"),
            QStringList { QStringLiteral("-s"), name, QStringLiteral("_vantrel-gw._tcp"), QString::number(port) }
                + txt);
        return process;
    }

    QTemporaryDir m_dir;
    QByteArray m_previousBus;
    QProcessEnvironment m_environment;
    QProcess m_bus;
    QProcess m_daemon;
    std::vector<std::unique_ptr<QProcess>> m_publishers;
};

const DiscoveredGateway *findGateway(const GatewayDiscoveryModel &model, const QString &name)
{
    for (const auto &gateway : model.gateways()) {
        if (gateway.displayName == name)
            return &gateway;
    }
    return nullptr;
}

} // namespace

TEST_F(LoopbackAvahi, FindsResolvesListsAndDropsAnnouncedGateways)
{
    publish(QStringLiteral("Kitchen Gateway"), 18789,
        { QStringLiteral("displayName=Kitchen"), QStringLiteral("sshPort=2222"), QStringLiteral("gatewayPort=18789"),
            QStringLiteral("lanHost=kitchen.local"), QStringLiteral("cliPath=/usr/bin/vantrel") });
    QProcess &study = publish(QStringLiteral("study-gateway"), 18790, {});

    GatewayDiscoveryOptions options;
    options.wideAreaDomain = [] { return std::optional<QString>(); };
    GatewayDiscoveryModel model(options);
    QElapsedTimer clock;
    clock.start();
    model.start();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto *gateway = findGateway(model, QStringLiteral("Kitchen"));
            return gateway && gateway->serviceHost;
        },
        10000))
        << "status: " << model.statusText().toStdString();
    const qint64 firstResolvedMs = clock.elapsed();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto *gateway = findGateway(model, QStringLiteral("Study"));
            return gateway && gateway->serviceHost;
        },
        10000));
    EXPECT_EQ(model.statusText(), QStringLiteral("Searching\u2026"));
    EXPECT_EQ(model.gateways().size(), 2) << "one row per service, whatever the interfaces and protocols";

    const DiscoveredGateway kitchen = *findGateway(model, QStringLiteral("Kitchen"));
    EXPECT_EQ(kitchen.servicePort, 18789);
    EXPECT_EQ(kitchen.sshPort, 2222);
    EXPECT_EQ(kitchen.gatewayPort, 18789);
    EXPECT_EQ(kitchen.lanHost, QStringLiteral("kitchen.local"));
    EXPECT_EQ(kitchen.cliPath, QStringLiteral("/usr/bin/vantrel"));
    EXPECT_EQ(kitchen.stableID, QStringLiteral("_vantrel-gw._tcp|local.|Kitchen Gateway"));
    EXPECT_FALSE(kitchen.serviceHost->endsWith(QLatin1Char('.')));
    const DiscoveredGateway studyGateway = *findGateway(model, QStringLiteral("Study"));
    EXPECT_EQ(studyGateway.servicePort, 18790);
    EXPECT_EQ(studyGateway.sshPort, 22);

    // Withdrawn: the row leaves the list.
    clock.restart();
    study.terminate();
    ASSERT_TRUE(test::waitUntil([&] { return model.gateways().size() == 1; }, 15000));
    const qint64 withdrawalMs = clock.elapsed();
    EXPECT_EQ(model.gateways()[0].displayName, QStringLiteral("Kitchen"));

    model.stop();
    EXPECT_TRUE(model.gateways().isEmpty());
    test::runPastArmedTimers({ &model });
    EXPECT_TRUE(model.gateways().isEmpty());
    RecordProperty("first_resolved_ms", int(firstResolvedMs));
    RecordProperty("withdrawal_ms", int(withdrawalMs));
    std::cout << "[ timing ] start() to first resolved gateway: " << firstResolvedMs
              << " ms; withdrawal to leaving the list: " << withdrawalMs << " ms\n";
}
