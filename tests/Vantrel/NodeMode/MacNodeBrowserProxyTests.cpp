// "browser.proxy" against a real loopback HTTP server that records what it was sent.

#include "Vantrel/NodeMode/MacNodeBrowserProxy.h"

#include "LoopbackHttpServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

namespace vantrel::MacNodeBrowserProxyTests {
namespace {

using test::LoopbackHttpServer;
using test::runTask;

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

struct ProxyFixture
{
    LoopbackHttpServer server;
    QTemporaryDir allowed;
    MacNodeBrowserProxy::Endpoint endpoint;
    std::shared_ptr<MacNodeBrowserProxy> proxy;

    ProxyFixture()
    {
        endpoint.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
        MacNodeBrowserProxy::Dependencies deps;
        deps.endpointProvider = [this] { return endpoint; };
        deps.performRequest = MacNodeBrowserProxy::networkTransport(std::make_shared<QNetworkAccessManager>());
        deps.allowedFileRoots = [this] { return QStringList { QFileInfo(allowed.path()).canonicalFilePath() }; };
        proxy = std::make_shared<MacNodeBrowserProxy>(std::move(deps));
    }

    // The payload, or the failure's text prefixed with "error: ".
    QString call(std::optional<QString> params)
    {
        try {
            return runTask(proxy->request(std::move(params))).value_or(QString());
        } catch (const NodeCommandError &e) {
            return QStringLiteral("error: ") + e.description();
        }
    }

    QString writeFile(const QString &name, qint64 size)
    {
        const QString path = allowed.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return path;
    }
};

TEST(MacNodeBrowserProxy, BuildsTheRequestFromTheParameters)
{
    ProxyFixture f;
    f.endpoint.token = q("  tok  ");
    f.endpoint.password = q("pw");
    struct Case
    {
        const char *params;
        const char *method;
        const char *target;
        const char *body; // nullptr: none sent
    } cases[] = {
        { R"({"path":"tabs"})", "GET", "/tabs", nullptr },
        { R"({"path":"  /tabs \n"})", "GET", "/tabs", nullptr },
        { R"({"path":"/a/b?x#y"})", "GET", "/a/b%3Fx%23y", nullptr },
        { R"({"path":"/t","method":" post ","body":"hi"})", "POST", "/t", "\"hi\"" },
        { R"({"path":"/t","method":"POST"})", "POST", "/t", nullptr },
        { R"({"path":"/t","body":{"a":1}})", "GET", "/t", nullptr },
        { R"({"path":"/t","query":{"b":2,"a":true,"c":null}})", "GET", "/t?a=true&b=2", nullptr },
        { R"({"path":"/t","query":{}})", "GET", "/t", nullptr },
        { R"({"path":"/t","query":{"b":"x y&z"},"profile":" work "})", "GET", "/t?b=x%20y%26z&profile=work", nullptr },
        { R"({"path":"/t","query":{"profile":"home"},"profile":"work"})", "GET", "/t?profile=home", nullptr },
        { R"({"path":"/t","query":{"profile":null},"profile":"work"})", "GET", "/t?profile=work", nullptr },
        { R"({"path":"/t","query":{"n":2.5}})", "GET", "/t?n=2.5", nullptr },
        // Whole numbers keep every digit, beyond 2^53 too; a fraction in its shortest form.
        { R"({"path":"/t","query":{"a":9007199254740993,"b":1234567890123456789,"c":-9223372036854775808}})", "GET",
            "/t?a=9007199254740993&b=1234567890123456789&c=-9223372036854775808", nullptr },
        { R"({"path":"/t","query":{"w":1e20,"x":3.0,"y":0.1,"z":-0.0}})", "GET",
            "/t?w=100000000000000000000&x=3&y=0.1&z=0", nullptr },
        { R"({"path":"/t","method":"POST","body":{"n":9007199254740993}})", "POST", "/t", R"({"n":9007199254740993})" },
    };
    for (const Case &c : cases) {
        f.server.seen.clear();
        EXPECT_EQ(f.call(q(c.params)), q(R"({"result":{}})")) << c.params;
        ASSERT_EQ(f.server.seen.size(), 1) << c.params;
        const auto &seen = f.server.seen.first();
        EXPECT_EQ(seen.method, QByteArray(c.method)) << c.params;
        EXPECT_EQ(seen.target, QByteArray(c.target)) << c.params;
        EXPECT_EQ(seen.headers.value("accept"), QByteArray("application/json"));
        EXPECT_EQ(seen.headers.value("authorization"), QByteArray("Bearer tok"));
        EXPECT_FALSE(seen.headers.contains("x-vantrel-password"));
        if (c.body) {
            EXPECT_EQ(seen.body, QByteArray(c.body)) << c.params;
            EXPECT_EQ(seen.headers.value("content-type"), QByteArray("application/json")) << c.params;
        } else {
            EXPECT_TRUE(seen.body.isEmpty()) << c.params;
            EXPECT_FALSE(seen.headers.contains("content-type")) << c.params;
        }
    }
}

TEST(MacNodeBrowserProxy, SendsAtMostOneCredential)
{
    ProxyFixture f;
    const struct
    {
        std::optional<QString> token, password;
        const char *header;
        const char *value;
    } cases[] = {
        { q("  "), q("secret"), "x-vantrel-password", "secret" },
        { q("t"), q("secret"), "authorization", "Bearer t" },
        { std::nullopt, std::nullopt, nullptr, nullptr },
        { q(""), q(" "), nullptr, nullptr },
    };
    for (const auto &c : cases) {
        f.server.seen.clear();
        f.endpoint.token = c.token;
        f.endpoint.password = c.password;
        f.call(q(R"({"path":"/"})"));
        ASSERT_EQ(f.server.seen.size(), 1);
        const auto &headers = f.server.seen.first().headers;
        EXPECT_EQ(
            int(headers.contains("authorization")) + int(headers.contains("x-vantrel-password")), c.header ? 1 : 0);
        if (c.header) {
            EXPECT_EQ(headers.value(c.header), QByteArray(c.value));
        }
    }
}

TEST(MacNodeBrowserProxy, RefusesBadParametersBeforeSending)
{
    ProxyFixture f;
    EXPECT_EQ(f.call(std::nullopt), q("error: INVALID_REQUEST: paramsJSON required"));
    EXPECT_EQ(f.call(q("{}")), q("error: INVALID_REQUEST: path required"));
    EXPECT_EQ(f.call(q(R"({"path":" \n "})")), q("error: INVALID_REQUEST: path required"));
    EXPECT_TRUE(f.call(q(R"({"path":5})")).startsWith(q("error: ")));
    EXPECT_TRUE(f.call(q("not json")).startsWith(q("error: ")));
    EXPECT_TRUE(f.server.seen.isEmpty());
}

TEST(MacNodeBrowserProxy, MapsTheAnswer)
{
    ProxyFixture f;
    const struct
    {
        int status;
        QByteArray body;
        const char *expected;
    } cases[] = {
        { 404, R"({"error":"  gone  "})", "error:   gone  " },
        { 404, "not here\n", "error: not here" },
        { 404, "", "error: HTTP 404" },
        { 500, R"({"error":"   "})", R"(error: {"error":"   "})" },
        { 302, "", "error: HTTP 302" }, // redirects are not followed
        { 200, "[1,2]", R"({"result":[1,2]})" },
        { 200, "42", R"({"result":42})" },
        { 200, R"({"id":9007199254740993})", R"({"result":{"id":9007199254740993}})" },
    };
    for (const auto &c : cases) {
        f.server.script = { { c.status, c.body, { { "Location", "http://example.invalid/" } } } };
        f.server.seen.clear();
        EXPECT_EQ(f.call(q(R"({"path":"/x"})")), q(c.expected)) << c.status << " " << c.body.constData();
        EXPECT_EQ(f.server.seen.size(), 1);
    }
    for (int status : { 200, 204 }) {
        f.server.script = { { status, "", {} } };
        const QString answer = f.call(q(R"({"path":"/x"})"));
        EXPECT_TRUE(answer.startsWith(q("error: "))) << status << " " << answer.toStdString();
    }
}

TEST(MacNodeBrowserProxy, NothingListeningIsATransportFailure)
{
    ProxyFixture f;
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    f.endpoint.baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    const QString answer = f.call(q(R"({"path":"/x"})"));
    EXPECT_TRUE(answer.startsWith(q("error: "))) << answer.toStdString();
}

TEST(MacNodeBrowserProxy, AttachesTheNamedFilesWithinTheRules)
{
    ProxyFixture f;
    const QString shot = f.writeFile(q("shot.png"), 3);
    const QString doc = f.writeFile(q("a.pdf"), 2);
    const QString bare = f.writeFile(q("noext"), 1);
    auto answerNaming = [&f](const QJsonObject &object) {
        f.server.script = { { 200, QJsonDocument(object).toJson(), {} } };
        return f.call(q(R"({"path":"/x"})"));
    };
    // The same file twice (once with blanks) and a download: two files, in order of path.
    const QString two = answerNaming({ { q("path"), shot }, { q("imagePath"), q("  ") + shot + q(" ") },
        { q("download"), QJsonObject { { q("path"), doc } } } });
    const QJsonObject payload = QJsonDocument::fromJson(two.toUtf8()).object();
    const QJsonArray files = payload.value(q("files")).toArray();
    ASSERT_EQ(files.size(), 2) << two.toStdString();
    EXPECT_EQ(files[0].toObject().value(q("path")).toString(), doc);
    EXPECT_EQ(files[0].toObject().value(q("mimeType")).toString(), q("application/pdf"));
    EXPECT_EQ(files[0].toObject().value(q("base64")).toString(), q("eHg="));
    EXPECT_EQ(files[1].toObject().value(q("mimeType")).toString(), q("image/png"));
    // No extension: no MIME type. A number is not a path.
    const QJsonObject plain = QJsonDocument::fromJson(answerNaming({ { q("path"), bare } }).toUtf8()).object();
    EXPECT_FALSE(plain.value(q("files")).toArray().first().toObject().contains(q("mimeType")));
    EXPECT_FALSE(QJsonDocument::fromJson(answerNaming({ { q("path"), 5 } }).toUtf8()).object().contains(q("files")));

    // The size limit: exactly 10 MB passes, a byte more fails.
    const QString limit = f.writeFile(q("limit.bin"), MacNodeBrowserProxy::maxFileBytes);
    EXPECT_FALSE(answerNaming({ { q("path"), limit } }).startsWith(q("error: ")));
    const QString over = f.writeFile(q("over.bin"), MacNodeBrowserProxy::maxFileBytes + 1);
    EXPECT_EQ(answerNaming({ { q("path"), over } }), q("error: browser proxy file exceeds 10MB: ") + over);
    // A folder is not a file.
    QDir(f.allowed.path()).mkdir(q("sub"));
    const QString folder = f.allowed.filePath(q("sub"));
    EXPECT_EQ(answerNaming({ { q("path"), folder } }), q("error: browser proxy file not found: ") + folder);
    // Outside the allowed folders, directly or through a link, the file is refused.
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(q("secret.txt"));
    QFile(outside).open(QIODevice::WriteOnly);
    EXPECT_EQ(answerNaming({ { q("path"), outside } }), q("error: browser proxy file not allowed: ") + outside);
    const QString link = f.allowed.filePath(q("link.txt"));
    ASSERT_TRUE(QFile::link(outside, link));
    EXPECT_EQ(answerNaming({ { q("path"), link } }), q("error: browser proxy file not allowed: ") + link);
    const QString traversal = f.allowed.path() + q("/../") + QFileInfo(elsewhere.path()).fileName() + q("/secret.txt");
    EXPECT_TRUE(answerNaming({ { q("path"), traversal } }).startsWith(q("error: browser proxy file not")));
    EXPECT_EQ(
        answerNaming({ { q("path"), q("/etc/passwd") } }), q("error: browser proxy file not allowed: /etc/passwd"));
}

TEST(MacNodeBrowserProxy, HandlerRefusesWhileBrowserControlIsOff)
{
    ProxyFixture f;
    bool enabled = false;
    const MacNodeRuntime::Handler handler = MacNodeBrowserProxy::handler(f.proxy, [&enabled] { return enabled; });
    BridgeInvokeRequest request;
    request.id = q("r1");
    request.command = q("browser.proxy");
    request.paramsJSON = q(R"({"path":"/tabs"})");
    const auto off = runTask(handler(request));
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->ok);
    EXPECT_EQ(off->error->code, VantrelNodeErrorCode::unavailable);
    EXPECT_EQ(off->error->message, q("BROWSER_DISABLED: enable Browser in Settings"));
    EXPECT_TRUE(f.server.seen.isEmpty());
    enabled = true;
    const auto on = runTask(handler(request));
    ASSERT_TRUE(on);
    EXPECT_TRUE(on->ok);
    EXPECT_EQ(on->payloadJSON, q(R"({"result":{}})"));
}

} // namespace
} // namespace vantrel::MacNodeBrowserProxyTests
