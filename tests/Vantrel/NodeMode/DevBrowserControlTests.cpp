// The development gateway's browser-control stand-in, driven by the app's browser proxy with
// its own defaults (the gateway port plus 2, the state and temporary folders) over loopback.

#include "DevGateway.h"
#include "Vantrel/NodeMode/MacNodeBrowserProxy.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>

namespace vantrel::DevBrowserControlTests {
namespace {

using devgateway::DevBrowserControl;
using devgateway::DevGateway;
using devgateway::DevGatewayOptions;
using test::runTask;

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

struct StandInFixture
{
    test::IsolatedEnvironment env;
    std::unique_ptr<DevGateway> gateway;
    std::optional<QString> token;
    std::shared_ptr<MacNodeBrowserProxy> proxy;
    QUrl sentTo;

    explicit StandInFixture(const QString &gatewayToken)
    {
        DevGatewayOptions options;
        options.tickIntervalMs = 600000;
        options.token = gatewayToken;
        options.browserControl = true;
        gateway = std::make_unique<DevGateway>(options);
        EXPECT_TRUE(gateway->listen()) << gateway->errorString().toStdString();
        // The app finds the local gateway's port here (the environment is restored afterwards).
        qputenv("VANTREL_GATEWAY_PORT", QByteArray::number(gateway->port()));
        MacNodeBrowserProxy::Dependencies deps = MacNodeBrowserProxy::live();
        // Without the app's state there is no local mode, so the credentials come from here.
        deps.endpointProvider = [this, live = deps.endpointProvider] {
            MacNodeBrowserProxy::Endpoint endpoint = live();
            sentTo = endpoint.baseURL;
            endpoint.token = token;
            return endpoint;
        };
        proxy = std::make_shared<MacNodeBrowserProxy>(std::move(deps));
    }

    // The payload, or the failure's text prefixed with "error: ".
    QJsonObject call(const char *params)
    {
        try {
            const QString payload = runTask(proxy->request(q(params)), 10000).value_or(QString());
            return QJsonDocument::fromJson(payload.toUtf8()).object();
        } catch (const NodeCommandError &e) {
            return { { q("error"), e.description() } };
        }
    }
};

TEST(DevBrowserControl, AnswersTheProxyWithTheScreenshotAttached)
{
    StandInFixture f(q("dev-token"));
    ASSERT_NE(f.gateway->browserControl(), nullptr);
    f.token = q("dev-token");

    const QJsonObject state = f.call(R"({"path":"/","profile":" work "})");
    EXPECT_EQ(f.sentTo.port(), f.gateway->port() + 2);
    EXPECT_EQ(f.sentTo.host(), q("127.0.0.1"));
    const QJsonObject result = state.value(q("result")).toObject();
    EXPECT_TRUE(result.value(q("running")).toBool()) << QJsonDocument(state).toJson().toStdString();
    EXPECT_EQ(result.value(q("profile")).toString(), q("work"));
    EXPECT_FALSE(state.contains(q("files")));

    const QJsonObject shot = f.call(R"({"method":"post","path":"screenshot"})");
    const QString path = shot.value(q("result")).toObject().value(q("path")).toString();
    ASSERT_FALSE(path.isEmpty()) << QJsonDocument(shot).toJson().toStdString();
    // Written where the proxy's rule lets it attach: this user's, under the temporary folder.
    EXPECT_TRUE(path.startsWith(QFileInfo(QDir::tempPath()).canonicalFilePath() + q("/")));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    const QJsonArray files = shot.value(q("files")).toArray();
    ASSERT_EQ(files.size(), 1);
    const QJsonObject file = files.first().toObject();
    EXPECT_EQ(file.value(q("path")).toString(), path);
    EXPECT_EQ(file.value(q("mimeType")).toString(), q("image/png"));
    const QByteArray bytes = QByteArray::fromBase64(file.value(q("base64")).toString().toLatin1());
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(bytes, written.readAll());
    const QImage image = QImage::fromData(bytes, "PNG");
    EXPECT_EQ(image.size(), QSize(320, 200));
}

TEST(DevBrowserControl, RefusalsReachTheProxyAsTheirTexts)
{
    StandInFixture f(q("dev-token"));
    ASSERT_NE(f.gateway->browserControl(), nullptr);
    struct Case
    {
        std::optional<QString> token;
        const char *params;
        const char *error;
    } cases[] = {
        { std::nullopt, R"({"path":"/"})", "unauthorized" },
        { q("wrong"), R"({"path":"/"})", "unauthorized" },
        { q("dev-token"), R"({"path":"/tabs"})", "not found: /tabs" },
        { q("dev-token"), R"({"path":"/screenshot"})", "use POST" },
        { q("dev-token"), R"({"method":"DELETE","path":"/"})", "use GET" },
    };
    for (const Case &c : cases) {
        f.token = c.token;
        EXPECT_EQ(f.call(c.params).value(q("error")).toString(), q(c.error)) << c.params;
    }
}

TEST(DevBrowserControl, KeepsOnlyTheLatestScreenshots)
{
    StandInFixture f(QString {});
    ASSERT_NE(f.gateway->browserControl(), nullptr);
    QStringList paths;
    for (int i = 0; i <= DevBrowserControl::keptScreenshots; ++i)
        paths.append(f.call(R"({"method":"POST","path":"/screenshot"})")
                         .value(q("result"))
                         .toObject()
                         .value(q("path"))
                         .toString());
    EXPECT_FALSE(QFile::exists(paths.first()));
    EXPECT_TRUE(QFile::exists(paths.last()));
    const QString folder = f.gateway->browserControl()->folder();
    f.gateway.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

#ifdef VANTREL_DEV_GATEWAY_PATH
// The development gateway as a program, with a temporary folder of the test's own.
struct GatewayProcess
{
    QTemporaryDir temporary;
    QProcess process;
    QByteArray out;
    quint16 browserPort = 0;

    bool start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(q("TMPDIR"), temporary.path());
        environment.remove(q("VANTREL_GATEWAY_TOKEN"));
        environment.remove(q("VANTREL_GATEWAY_PASSWORD"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(q(VANTREL_DEV_GATEWAY_PATH), { q("--port"), q("0") });
        const QByteArray marker = "browser control on http://127.0.0.1:";
        if (!test::waitUntil(
                [&] {
                    out += process.readAllStandardOutput();
                    return out.contains(marker) && out.indexOf('\n', out.indexOf(marker)) > 0;
                },
                20000))
            return false;
        const qsizetype at = out.indexOf(marker) + marker.size();
        browserPort = quint16(out.mid(at, out.indexOf('\n', at) - at).toUInt());
        return browserPort != 0;
    }

    // POST /screenshot over a plain socket; the status line of the answer.
    QByteArray takeScreenshot()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, browserPort);
        QByteArray answer;
        QObject::connect(&socket, &QTcpSocket::connected, &socket,
            [&socket] { socket.write("POST /screenshot HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n"); });
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
        test::waitUntil(
            [&] { return socket.state() == QAbstractSocket::UnconnectedState && !answer.isEmpty(); }, 10000);
        return answer.left(answer.indexOf('\r'));
    }

    QStringList leftBehind() const
    {
        QStringList found;
        QDirIterator it(
            temporary.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next().mid(temporary.path().size());
        found.sort();
        return found;
    }

    ~GatewayProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// Stopped or interrupted, the running program cleans up as on a normal exit: its screenshot
// folder goes. One that never took a screenshot made no folder, so even SIGKILL leaves nothing.
TEST(DevBrowserControl, TheProgramLeavesNoFolderWhenStopped)
{
    struct Case
    {
        const char *name;
        int signal;
        bool screenshot;
    };
    const Case cases[] = {
        { "SIGTERM", SIGTERM, true },
        { "SIGINT", SIGINT, true },
        { "SIGHUP", SIGHUP, true },
        { "SIGTERM before any screenshot", SIGTERM, false },
        { "SIGKILL before any screenshot", SIGKILL, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GatewayProcess gateway;
        ASSERT_TRUE(gateway.start()) << gateway.out.toStdString();
        if (c.screenshot) {
            EXPECT_EQ(gateway.takeScreenshot(), QByteArray("HTTP/1.1 200 OK"));
            const QStringList made = gateway.leftBehind();
            ASSERT_EQ(made.size(), 2) << made.join(q(" ")).toStdString(); // the folder and its picture
            EXPECT_TRUE(made.constFirst().startsWith(q("/vantrel-devbrowser-"))) << made.constFirst().toStdString();
        } else {
            EXPECT_EQ(gateway.leftBehind(), QStringList());
        }
        ASSERT_EQ(::kill(pid_t(gateway.process.processId()), c.signal), 0);
        ASSERT_TRUE(test::waitUntil([&] { return gateway.process.state() == QProcess::NotRunning; }, 20000));
        if (c.signal != SIGKILL) {
            EXPECT_EQ(gateway.process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(gateway.process.exitCode(), 0);
        }
        EXPECT_EQ(gateway.leftBehind(), QStringList());
    }
}
#endif

} // namespace
} // namespace vantrel::DevBrowserControlTests
