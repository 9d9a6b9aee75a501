// Tailscale's status. Its daemon cannot run here (it needs a tunnel device and a coordination
// server off this machine), so a fake `tailscale` script on PATH prints recorded status JSON;
// everything else (finding the tool, running it, limits, parsing, the service) is real.
#include "Vantrel/Remote/TailscaleService.h"
#include "Vantrel/Remote/TailscaleStatusCommand.h"

#include "SshdFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace vantrel;
using namespace std::chrono_literals;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;

namespace {

const QByteArray runningJson = R"({
  "Version": "1.76.0",
  "BackendState": "Running",
  "Self": {
    "HostName": "Work Station",
    "DNSName": "work-station.tail1234.ts.net.",
    "TailscaleIPs": ["fd7a:115c:a1e0::1", "100.101.102.103"],
    "Online": true
  },
  "Peer": {}
})";

const QByteArray stoppedJson = R"({"BackendState":"Stopped","Self":{"DNSName":"","TailscaleIPs":[]},"Peer":null})";

class TailscaleTest : public ::testing::Test
{
protected:
    // A `tailscale` on a PATH of its own that prints `output` (and records its TERM).
    void installTool(const QByteArray &body)
    {
        ASSERT_TRUE(test::writeScript(dir.filePath(QStringLiteral("bin/tailscale")), body));
    }
    void printJson(const QByteArray &json)
    {
        QFile file(dir.filePath(QStringLiteral("status.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        file.close();
        installTool("echo \"$TERM\" > '" + dir.filePath(QStringLiteral("term")).toUtf8() + "'\necho \"$*\" > '"
            + dir.filePath(QStringLiteral("args")).toUtf8() + "'\necho oops >&2\n/bin/cat '"
            + dir.filePath(QStringLiteral("status.json")).toUtf8() + "'\n");
    }
    QByteArray read(const QString &name)
    {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }

    TailscaleStatusCommand::Options options()
    {
        TailscaleStatusCommand::Options o;
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/nonexistent:") + dir.filePath(QStringLiteral("bin")));
        o.environment = env;
        o.candidates = { dir.filePath(QStringLiteral("missing/tailscale")), QStringLiteral("tailscale") };
        return o;
    }

    TailscaleService::Dependencies serviceDeps()
    {
        TailscaleService::Dependencies deps;
        deps.command = options();
        deps.detectTailnetIPv4 = [this] { return interfaceIP; };
        deps.refreshEndpoints = [this]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        };
        deps.openUrl = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        return deps;
    }

    QTemporaryDir dir;
    std::optional<QString> interfaceIP;
    int refreshes = 0;
    QList<QUrl> opened;
};

} // namespace

TEST_F(TailscaleTest, ParsesThisDevice)
{
    const auto running = TailscaleStatusCommand::parseSelfStatus(QString::fromUtf8(runningJson));
    ASSERT_TRUE(running);
    EXPECT_TRUE(running->isRunning());
    EXPECT_EQ(running->dnsName, QStringLiteral("work-station.tail1234.ts.net"));
    EXPECT_EQ(running->ipv4, QStringLiteral("100.101.102.103"));
    const auto stopped = TailscaleStatusCommand::parseSelfStatus(QString::fromUtf8(stoppedJson));
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopped->isRunning());
    EXPECT_FALSE(stopped->dnsName);
    EXPECT_FALSE(stopped->ipv4);
    for (const char *garbage : { "", "not json", "[1,2]", R"({"Self":{}})", R"({"BackendState":7})" })
        EXPECT_FALSE(TailscaleStatusCommand::parseSelfStatus(QString::fromUtf8(garbage))) << garbage;
}

TEST_F(TailscaleTest, RunsTheToolFromPathWithItsOwnEnvironment)
{
    auto o = options();
    EXPECT_FALSE(TailscaleStatusCommand::findTool(o));
    EXPECT_FALSE(runTask(TailscaleStatusCommand::readStatus(o)).value_or(QStringLiteral("x")));

    printJson(runningJson);
    EXPECT_EQ(TailscaleStatusCommand::findTool(o), dir.filePath(QStringLiteral("bin/tailscale")));
    const auto text = runTask(TailscaleStatusCommand::readStatus(o));
    ASSERT_TRUE(text && *text);
    EXPECT_EQ(**text, QString::fromUtf8(runningJson).trimmed()); // standard error dropped
    EXPECT_EQ(read(QStringLiteral("args")), "status --json");
    EXPECT_EQ(read(QStringLiteral("term")), "dumb");

    o.environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
    runTask(TailscaleStatusCommand::readStatus(o));
    EXPECT_EQ(read(QStringLiteral("term")), "xterm");
}

TEST_F(TailscaleTest, SlowSilentAndHugeToolsGiveNoAnswer)
{
    auto o = options();
    o.timeout = 200ms;
    installTool("exec " + test::endsWithTest() + "/bin/sleep 600\n");
    EXPECT_FALSE(runTask(TailscaleStatusCommand::readStatus(o)).value_or(QStringLiteral("x")));
    installTool("echo '   '\nexit 0\n");
    EXPECT_FALSE(runTask(TailscaleStatusCommand::readStatus(o)).value_or(QStringLiteral("x")));
    o.outputCap = 1024;
    o.timeout = 5s;
    installTool("/usr/bin/head -c 200000 /dev/zero | /usr/bin/tr '\\0' 'x'\n");
    EXPECT_FALSE(runTask(TailscaleStatusCommand::readStatus(o)).value_or(QStringLiteral("x")));
}

TEST_F(TailscaleTest, ServiceStates)
{
    TailscaleService service(serviceDeps());
    QSignalSpy changes(&service, &TailscaleService::changed);

    // Not installed, no tailnet interface.
    runVoidTask(service.checkTailscaleStatus());
    EXPECT_FALSE(service.isInstalled());
    EXPECT_FALSE(service.isRunning());
    EXPECT_EQ(service.statusError(), QStringLiteral("Tailscale is not installed"));
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(changes.count(), 1);

    // Not installed, but a tailnet address on an interface: running by fallback.
    interfaceIP = QStringLiteral("100.64.0.9");
    runVoidTask(service.checkTailscaleStatus());
    EXPECT_TRUE(service.isRunning());
    EXPECT_EQ(service.tailscaleIP(), QStringLiteral("100.64.0.9"));
    EXPECT_FALSE(service.tailscaleHostname());
    EXPECT_FALSE(service.statusError());
    EXPECT_EQ(refreshes, 1);
    interfaceIP.reset();

    // Running.
    printJson(runningJson);
    runVoidTask(service.checkTailscaleStatus());
    EXPECT_TRUE(service.isInstalled());
    EXPECT_TRUE(service.isRunning());
    EXPECT_EQ(service.tailscaleHostname(), QStringLiteral("work-station.tail1234.ts.net"));
    EXPECT_EQ(service.tailscaleIP(), QStringLiteral("100.101.102.103"));
    EXPECT_EQ(refreshes, 2);
    const int before = changes.count();
    runVoidTask(service.checkTailscaleStatus()); // same answer: no change, no refresh
    EXPECT_EQ(changes.count(), before);
    EXPECT_EQ(refreshes, 2);

    // Stopped: the address goes, the endpoints refresh.
    printJson(stoppedJson);
    runVoidTask(service.checkTailscaleStatus());
    EXPECT_TRUE(service.isInstalled());
    EXPECT_FALSE(service.isRunning());
    EXPECT_EQ(service.statusError(), QStringLiteral("Tailscale is not running"));
    EXPECT_EQ(refreshes, 3);

    // Garbage: no answer.
    printJson("{ nope");
    runVoidTask(service.checkTailscaleStatus());
    EXPECT_EQ(service.statusError(), QStringLiteral("Please start the Tailscale app"));
    EXPECT_FALSE(service.isRunning());

    service.openDownloadPage();
    service.openSetupGuide();
    service.openTailscaleApp();
    EXPECT_EQ(opened,
        (QList<QUrl> { QUrl(QStringLiteral("https://tailscale.com/download/linux")),
            QUrl(QStringLiteral("https://tailscale.com/kb/1031/install-linux")),
            QUrl(QStringLiteral("https://tailscale.com/kb/1031/install-linux")) }));
}
