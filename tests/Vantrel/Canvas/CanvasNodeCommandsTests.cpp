// The node's canvas and agent-to-UI commands over the real canvas manager (with the test
// panel of CanvasTestSurface.h), and a recording canvas where a failure must be staged.
#include "CanvasTestSurface.h"
#include "TestSupport.h"

#include "Vantrel/Canvas/CanvasNodeCommands.h"
#include "Vantrel/Canvas/CanvasPanelManager.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelProtocol/Json.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;
using namespace Qt::StringLiterals;

namespace {

struct Node
{
    Node()
    {
        CanvasPanelManager::Dependencies deps;
        deps.canvasRoot = dir.path() + u"/canvas"_s;
        deps.environment.makeSurface = [this](CanvasSurface::Setup setup) -> std::unique_ptr<CanvasSurface> {
            page = std::make_shared<CanvasTestPage>();
            page->responder = [this](const QString &script) { return respond(script); };
            page->picture = picture;
            return std::make_unique<CanvasTestSurface>(std::move(setup), page);
        };
        deps.environment.defaults = std::make_shared<UserDefaults>();
        deps.environment.anchor = [] { return std::optional<QRect>(); };
        deps.environment.snapshotFolder = dir.path() + u"/snapshots"_s;
        manager = std::make_unique<CanvasPanelManager>(std::move(deps));
        env.canvas = manager.get();
        env.mainSessionKey = [] { return u"agent:main:main"_s; };
        env.canvasHostUrl = [this] { return canvasHost; };
        env.readinessDeadlineMs = 300;
        env.readinessPollMs = 10;
    }
    QVariant respond(const QString &script)
    {
        ++evaluations;
        if (script.contains(u"String(Boolean(host))"_s))
            return hostReady ? u"true"_s : u"false"_s;
        if (script.contains(u"applyMessages"_s)) {
            pushed = script;
            return pushAnswer;
        }
        if (script.contains(u"host.reset()"_s))
            return resetAnswer;
        if (script.contains(u"document.title"_s))
            return u"Canvas"_s;
        return QVariant();
    }
    BridgeInvokeResponse invoke(const QString &command, std::optional<QString> params = std::nullopt)
    {
        BridgeInvokeRequest request;
        request.id = u"req-1"_s;
        request.command = command;
        request.paramsJSON = std::move(params);
        const bool a2ui = command.startsWith(u"canvas.a2ui."_s);
        MacNodeRuntime::Handler handler
            = a2ui ? CanvasNodeCommands::a2uiHandler(env) : CanvasNodeCommands::canvasHandler(env);
        // The runtime turns what a handler throws into an UNAVAILABLE answer; so do the tests.
        MacNodeRuntime::Dependencies deps;
        deps.defaults = std::make_shared<UserDefaults>();
        (a2ui ? deps.handleA2UIInvoke : deps.handleCanvasInvoke) = handler;
        MacNodeRuntime runtime(std::move(deps));
        return *runTask(runtime.handleInvoke(std::move(request)), 10000);
    }
    QString message(const BridgeInvokeResponse &response) const
    {
        return response.error ? response.error->message : QString();
    }

    QTemporaryDir dir;
    QImage picture = [] {
        QImage image(2400, 1200, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    }();
    std::shared_ptr<CanvasTestPage> page;
    std::unique_ptr<CanvasPanelManager> manager;
    CanvasNodeCommands::Environment env;
    std::optional<QString> canvasHost;
    bool hostReady = false;
    QVariant pushAnswer = u"{\"ok\":true}"_s;
    QVariant resetAnswer;
    QString pushed;
    int evaluations = 0;
};

QImage decodedSnapshot(const BridgeInvokeResponse &response, QString *format)
{
    const auto payload = protocol::Json::parse(response.payloadJSON.value_or(QString()).toUtf8());
    if (!payload || !payload->isObject())
        return QImage();
    const auto &object = payload->asObject();
    *format = object.at(u"format"_s).asString();
    return QImage::fromData(QByteArray::fromBase64(object.at(u"base64"_s).asString().toLatin1()));
}

} // namespace

TEST(CanvasNodeCommands, presentToleratesItsParameters)
{
    for (const std::optional<QString> &params : { std::optional<QString>(), std::optional<QString>(u"not json"_s),
             std::optional<QString>(uR"({"url":"   "})"_s) }) {
        Node node;
        const BridgeInvokeResponse response = node.invoke(u"canvas.present"_s, params);
        EXPECT_TRUE(response.ok);
        EXPECT_FALSE(response.payloadJSON);
        ASSERT_TRUE(node.page);
        EXPECT_TRUE(node.page->shown);
        EXPECT_EQ(node.manager->panelController()->currentTarget(), u"/"_s);
    }
    Node node;
    EXPECT_TRUE(
        node.invoke(u"canvas.present"_s, uR"({"url":" https://example.com/ ","placement":{"width":800}})"_s).ok);
    EXPECT_EQ(node.page->loads.last(), QUrl(u"https://example.com/"_s));
    EXPECT_EQ(node.page->frame.width(), 800);
    EXPECT_TRUE(node.invoke(u"canvas.hide"_s).ok);
    EXPECT_FALSE(node.page->shown);
}

TEST(CanvasNodeCommands, navigateAndEval)
{
    Node node;
    EXPECT_EQ(node.message(node.invoke(u"canvas.navigate"_s)), u"INVALID_REQUEST: paramsJSON required"_s);
    const BridgeInvokeResponse noUrl = node.invoke(u"canvas.navigate"_s, u"{}"_s);
    EXPECT_FALSE(noUrl.ok);
    EXPECT_EQ(noUrl.error->code, VantrelNodeErrorCode::unavailable);
    EXPECT_TRUE(node.invoke(u"canvas.navigate"_s, uR"({"url":"page.html"})"_s).ok);
    EXPECT_EQ(node.page->loads.last().path(), u"/page.html"_s);
    const BridgeInvokeResponse eval = node.invoke(u"canvas.eval"_s, uR"({"javaScript":"document.title"})"_s);
    ASSERT_TRUE(eval.ok);
    EXPECT_EQ(eval.payloadJSON, uR"({"result":"Canvas"})"_s);
}

TEST(CanvasNodeCommands, snapshotDefaultsAndFormats)
{
    const struct
    {
        std::optional<QString> params;
        QString format;
        int width;
    } cases[] = {
        { std::nullopt, u"jpeg"_s, 1600 },
        { uR"({"format":"png"})"_s, u"png"_s, 900 },
        { uR"({"format":"png","maxWidth":0})"_s, u"png"_s, 900 },
        { uR"({"format":"gif","maxWidth":500})"_s, u"jpeg"_s, 1600 },
        { uR"({"maxWidth":3000})"_s, u"jpeg"_s, 2400 },
        { uR"({"format":" JPG ","maxWidth":600,"quality":5})"_s, u"jpeg"_s, 600 },
    };
    for (const auto &c : cases) {
        Node node;
        const BridgeInvokeResponse response = node.invoke(u"canvas.snapshot"_s, c.params);
        ASSERT_TRUE(response.ok) << node.message(response).toStdString();
        QString format;
        const QImage image = decodedSnapshot(response, &format);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), c.width / 2);
        // The temporary file is gone.
        EXPECT_TRUE(QDir(node.dir.path() + u"/snapshots"_s).entryList(QDir::Files).isEmpty());
    }
}

TEST(CanvasNodeCommands, jpegQualityIsClamped)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QByteArray best = CanvasNodeCommands::encodeCanvasSnapshot(image, VantrelCanvasSnapshotFormat::jpeg, 1600, 5);
    const QByteArray one
        = CanvasNodeCommands::encodeCanvasSnapshot(image, VantrelCanvasSnapshotFormat::jpeg, 1600, 1.0);
    const QByteArray worst
        = CanvasNodeCommands::encodeCanvasSnapshot(image, VantrelCanvasSnapshotFormat::jpeg, 1600, 0);
    const QByteArray floor
        = CanvasNodeCommands::encodeCanvasSnapshot(image, VantrelCanvasSnapshotFormat::jpeg, 1600, 0.05);
    EXPECT_EQ(best, one);
    EXPECT_EQ(worst, floor);
    EXPECT_EQ(CanvasNodeCommands::scaleImage(image, 50).size(), QSize(50, 25));
    EXPECT_EQ(CanvasNodeCommands::scaleImage(image, 500).size(), QSize(200, 100));
    EXPECT_EQ(CanvasNodeCommands::scaleImage(image, 0).size(), QSize(200, 100));
}

namespace {

// A canvas whose snapshot file is not a picture: the panel cannot be made to write one.
class UnreadableSnapshotCanvas : public CanvasManaging
{
public:
    explicit UnreadableSnapshotCanvas(QString path)
        : m_path(std::move(path))
    {
    }
    QCoro::Task<CanvasShowResult> showDetailed(QString, std::optional<QString>, std::optional<CanvasPlacement>) override
    {
        co_return CanvasShowResult {};
    }
    QCoro::Task<QString> eval(QString, QString) override { co_return QString(); }
    QCoro::Task<QString> snapshot(QString, std::optional<QString>) override
    {
        QFile file(m_path);
        file.open(QIODevice::WriteOnly);
        file.write("not a picture");
        auto copy = m_path; // a copy: co_return moves from what it names
        co_return copy;
    }
    void hideCanvas() override { }
    void hide(QString) override { }

private:
    QString m_path;
};

} // namespace

TEST(CanvasNodeCommands, undecodableSnapshotIsReportedAndRemoved)
{
    Node node;
    const QString path = node.dir.path() + u"/broken.png"_s;
    UnreadableSnapshotCanvas canvas(path);
    node.env.canvas = &canvas;
    const BridgeInvokeResponse response = node.invoke(u"canvas.snapshot"_s);
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(node.message(response), u"canvas snapshot decode failed"_s);
    EXPECT_EQ(response.error->code, VantrelNodeErrorCode::unavailable);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(CanvasNodeCommands, a2uiNeedsAHost)
{
    Node node;
    EXPECT_EQ(node.message(node.invoke(u"canvas.a2ui.reset"_s)),
        u"A2UI_HOST_NOT_CONFIGURED: gateway did not advertise canvas host"_s);
    node.canvasHost = u"http://127.0.0.1:18793"_s;
    EXPECT_EQ(node.message(node.invoke(u"canvas.a2ui.reset"_s)), u"A2UI_HOST_UNAVAILABLE: A2UI host not reachable"_s);
    EXPECT_EQ(node.page->loads.last(), QUrl(u"http://127.0.0.1:18793/__vantrel__/a2ui/?platform=macos"_s));
}

TEST(CanvasNodeCommands, a2uiPushIntoAReadyPage)
{
    Node node;
    node.hostReady = true;
    const BridgeInvokeResponse push
        = node.invoke(u"canvas.a2ui.push"_s, uR"({"messages":[{"createSurface":{}},{"surfaceUpdate":{"a":1}}]})"_s);
    ASSERT_TRUE(push.ok) << node.message(push).toStdString();
    EXPECT_EQ(push.payloadJSON, u"{\"ok\":true}"_s);
    // The script travels inside the evaluation wrapper as a string literal.
    EXPECT_TRUE(node.pushed.contains(u"createSurface"_s) && node.pushed.contains(u"surfaceUpdate"_s));
    // The page was ready: nothing was loaded besides the session root.
    EXPECT_EQ(node.page->loads.size(), 1);

    const BridgeInvokeResponse jsonl
        = node.invoke(u"canvas.a2ui.push"_s, uR"({"jsonl":"{\"beginRendering\":{}}\n{\"deleteSurface\":{}}"})"_s);
    ASSERT_TRUE(jsonl.ok);
    EXPECT_TRUE(node.pushed.contains(u"beginRendering"_s) && node.pushed.contains(u"deleteSurface"_s));

    EXPECT_TRUE(node.message(node.invoke(u"canvas.a2ui.push"_s, u"{}"_s)).contains(u"jsonl"_s));
    // A script that gives no value answers success with its result as it came: the empty text.
    node.resetAnswer = QVariant();
    const BridgeInvokeResponse reset = node.invoke(u"canvas.a2ui.reset"_s);
    EXPECT_TRUE(reset.ok);
    EXPECT_EQ(reset.payloadJSON, QString());
    EXPECT_TRUE(reset.payloadJSON && reset.payloadJSON->isEmpty());
    node.pushAnswer = QVariant();
    const BridgeInvokeResponse silent = node.invoke(u"canvas.a2ui.push"_s, uR"({"messages":[]})"_s);
    EXPECT_TRUE(silent.ok);
    EXPECT_TRUE(silent.payloadJSON && silent.payloadJSON->isEmpty());
    node.pushAnswer = u"{\"ok\":false,\"error\":\"host.applyMessages is not a function\"}"_s;
    const BridgeInvokeResponse failing
        = node.invoke(u"canvas.a2ui.pushJSONL"_s, uR"({"jsonl":"{\"beginRendering\":{}}"})"_s);
    EXPECT_TRUE(failing.ok);
    EXPECT_TRUE(failing.payloadJSON->contains(u"not a function"_s));
}

TEST(CanvasNodeCommands, invalidJSONLinesFailBeforeAnyPanel)
{
    Node node;
    const BridgeInvokeResponse response
        = node.invoke(u"canvas.a2ui.pushJSONL"_s, uR"({"jsonl":"\n{\"createSurface\":{}}"})"_s);
    EXPECT_FALSE(response.ok);
    EXPECT_TRUE(node.message(response).startsWith(u"A2UI JSONL line 2: looks like A2UI v0.9"_s));
    EXPECT_FALSE(node.page);
}

TEST(CanvasNodeCommands, scriptsAreExact)
{
    EXPECT_EQ(CanvasNodeCommands::readinessScript(),
        u"(() => {\n  const host = globalThis.vantrelA2UI;\n  return String(Boolean(host));\n})()"_s);
    EXPECT_TRUE(CanvasNodeCommands::pushScript(u"[1]"_s).contains(u"\n    const messages = [1];\n"_s));
    EXPECT_TRUE(CanvasNodeCommands::resetScript().endsWith(u"return JSON.stringify(host.reset());\n})()"_s));
}
