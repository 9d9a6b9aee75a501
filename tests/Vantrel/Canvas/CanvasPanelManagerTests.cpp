// The canvas manager and its window controller over real session folders, with a test panel
// standing in for the web view (see CanvasTestSurface.h).
#include "../Config/ConfigTestSupport.h"
#include "CanvasTestSurface.h"
#include "TestSupport.h"

#include "Vantrel/Canvas/CanvasFolderWatcher.h"
#include "Vantrel/Canvas/CanvasPanelManager.h"
#include "Vantrel/Canvas/CanvasScheme.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Shell/DeepLinkHandler.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;
using namespace Qt::StringLiterals;

namespace {

void write(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct Harness
{
    // The canvas root: a folder of this harness unless given.
    explicit Harness(std::optional<QString> canvasRoot = std::nullopt)
    {
        root = canvasRoot.value_or(dir.path() + u"/canvas"_s);
        CanvasPanelManager::Dependencies deps;
        deps.canvasRoot = root;
        CanvasEnvironment &env = deps.environment;
        env.makeSurface = [this](CanvasSurface::Setup setup) -> std::unique_ptr<CanvasSurface> {
            auto page = std::make_shared<CanvasTestPage>();
            page->responder = responder;
            pages.append(page);
            return std::make_unique<CanvasTestSurface>(std::move(setup), page);
        };
        env.defaults = defaults;
        env.anchor = [] { return std::optional<QRect>(QRect(10, 10, 1, 1)); };
        env.screenFrames = [] { return QList<QRect> { QRect(0, 0, 1440, 900) }; };
        env.availableAreas = [] { return QList<QRect> { QRect(0, 25, 1440, 875) }; };
        env.primaryHeight = [] { return 900.0; };
        env.deepLinkKey = u"key-in-closure"_s;
        env.machineName = u"Lab Box"_s;
        env.instanceId = u"ABC"_s;
        env.watchDelayMs = 20;
        env.snapshotFolder = dir.path() + u"/snapshots"_s;
        env.canvasHostUrl = [this] { return canvasHost; };
        env.keepVoiceOverlayInFront = [this] { overlayRaisedWithPanels.append(pages.size()); };
        env.sendAgent = [this](GatewayAgentInvocation invocation) -> QCoro::Task<GatewayAgentResult> {
            sent.append(invocation);
            auto copy = agentResult; // a copy: co_return moves from what it names
            co_return copy;
        };
        deps.debugLine = [] { return CanvasPanelManager::DebugLine { true, u"Remote control"_s, u"Connected"_s }; };
        deps.onPanelVisibilityChanged = [this](bool visible) { visibility.append(visible); };
        manager = std::make_unique<CanvasPanelManager>(std::move(deps));
    }
    CanvasShowResult show(const QString &session, std::optional<QString> target = std::nullopt,
        std::optional<CanvasPlacement> placement = std::nullopt)
    {
        return *runTask(manager->showDetailed(session, std::move(target), std::move(placement)));
    }
    CanvasTestPage &page() { return *pages.last(); }
    QString session(const char *name) const { return root + u"/"_s + QString::fromUtf8(name); }

    QTemporaryDir dir;
    QString root;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    std::function<QVariant(const QString &)> responder;
    QList<std::shared_ptr<CanvasTestPage>> pages;
    std::optional<QString> canvasHost;
    QList<GatewayAgentInvocation> sent;
    GatewayAgentResult agentResult { true, std::nullopt };
    QList<bool> visibility;
    QList<qsizetype> overlayRaisedWithPanels; // the number of panels made when it was asked
    std::unique_ptr<CanvasPanelManager> manager;
};

protocol::HelloOk helloWith(std::optional<QString> host)
{
    protocol::HelloOk hello;
    hello.canvashosturl = std::move(host);
    return hello;
}

} // namespace

TEST(CanvasPanelManager, theAppsRootGivesCleanFoldersAndNumberedSessionsTheirOwnPages)
{
    IsolatedEnvironment isolated;
    const QString root = CanvasPanelManager::Dependencies::liveCanvasRoot();
    EXPECT_EQ(root, isolated.path(u"home/.local/share/Vantrel/canvas"_s));
    Harness h(root);
    const CanvasShowResult shown = h.show(u"123"_s);
    EXPECT_EQ(shown.directory, root + u"/123"_s);
    EXPECT_EQ(QDir::cleanPath(shown.directory), shown.directory);
    EXPECT_TRUE(QFileInfo(shown.directory).isDir());
    // Every folder made on the way is private: the root, the app's folder and the session's.
    EXPECT_EQ(fileMode(shown.directory), 0700u);
    EXPECT_EQ(fileMode(root), 0700u);
    EXPECT_EQ(fileMode(QFileInfo(root).path()), 0700u);
    // The page loaded is the session's own, not a numeric address's.
    EXPECT_EQ(shown.url, u"vantrel-canvas://313233.session/"_s);
    ASSERT_EQ(h.page().loads.size(), 1);
    write(shown.directory + u"/index.html"_s, "<title>123</title>");
    EXPECT_EQ(CanvasScheme::response(root, h.page().loads.first()).body, "<title>123</title>");
}

TEST(CanvasPanelManager, firstShowWelcomesThenReusesThePanel)
{
    Harness h;
    const CanvasShowResult first = h.show(u"agent:main:main"_s);
    EXPECT_EQ(first.status, CanvasShowStatus::welcome);
    EXPECT_EQ(first.effectiveTarget, u"/"_s);
    EXPECT_FALSE(first.target);
    EXPECT_EQ(first.directory, h.session("agent_main_main"));
    EXPECT_EQ(first.url, u"vantrel-canvas://agent_main_main/"_s);
    ASSERT_EQ(h.pages.size(), 1);
    EXPECT_EQ(h.page().loads, QList<QUrl> { QUrl(u"vantrel-canvas://agent_main_main/"_s) });
    EXPECT_TRUE(h.page().shown);
    EXPECT_EQ(h.page().frame, QRect(910, 35, 520, 680));
    EXPECT_EQ(h.visibility, QList<bool> { true });
    // Each time the panel is put on screen, the voice overlay is asked to stay above it.
    EXPECT_EQ(h.overlayRaisedWithPanels, QList<qsizetype> { 1 });
    EXPECT_TRUE(h.page().setup.bridgeScript.contains(u"\"key-in-closure\""_s));

    const CanvasShowResult again = h.show(u" agent:main:main "_s);
    EXPECT_EQ(again.status, CanvasShowStatus::shown);
    EXPECT_FALSE(again.effectiveTarget);
    EXPECT_FALSE(again.url);
    EXPECT_EQ(h.pages.size(), 1);
    EXPECT_EQ(h.page().loads.size(), 1);
    EXPECT_EQ(h.overlayRaisedWithPanels, (QList<qsizetype> { 1, 1 }));
}

TEST(CanvasPanelManager, showResults)
{
    Harness h;
    write(h.session("main") + u"/index.htm"_s);
    write(h.session("main") + u"/page.html"_s);
    QDir().mkpath(h.session("main") + u"/sub"_s);
    write(h.root + u"/main/local.html"_s);
    EXPECT_EQ(h.show(u"main"_s).status, CanvasShowStatus::ok);
    const CanvasShowResult page = h.show(u"main"_s, u"  page.html?x=1 "_s);
    EXPECT_EQ(page.status, CanvasShowStatus::ok);
    EXPECT_EQ(page.target, u"  page.html?x=1 "_s);
    EXPECT_EQ(page.effectiveTarget, u"page.html?x=1"_s);
    EXPECT_EQ(h.manager->panelController()->currentTarget(), u"page.html?x=1"_s);
    EXPECT_EQ(h.page().loads.last().path(), u"/page.html?x=1"_s);
    EXPECT_EQ(h.show(u"main"_s, u"sub"_s).status, CanvasShowStatus::notFound);
    EXPECT_EQ(h.show(u"main"_s, u"nothing/"_s).status, CanvasShowStatus::notFound);

    const CanvasShowResult web = h.show(u"main"_s, u"HTTPS://example.com/x"_s);
    EXPECT_EQ(web.status, CanvasShowStatus::web);
    EXPECT_EQ(web.url, u"https://example.com/x"_s);
    EXPECT_EQ(h.page().loads.last(), QUrl(u"HTTPS://example.com/x"_s));

    // A file the canvas owns shows in the panel; one outside it is only a session path.
    const QString local = h.root + u"/main/local.html"_s;
    const CanvasShowResult file = h.show(u"main"_s, local);
    EXPECT_EQ(file.status, CanvasShowStatus::web);
    EXPECT_TRUE(h.page().loads.last().isLocalFile());
    write(h.dir.path() + u"/outside.html"_s);
    const CanvasShowResult outside = h.show(u"main"_s, h.dir.path() + u"/outside.html"_s);
    EXPECT_EQ(outside.status, CanvasShowStatus::notFound);
    EXPECT_EQ(h.page().loads.last().scheme(), u"vantrel-canvas"_s);
    const CanvasShowResult fileUrl
        = h.show(u"main"_s, QUrl::fromLocalFile(h.dir.path() + u"/outside.html"_s).toString());
    EXPECT_EQ(fileUrl.status, CanvasShowStatus::notFound);
    EXPECT_NE(h.page().loads.last().scheme(), u"file"_s);
}

TEST(CanvasPanelManager, anotherSessionReplacesThePanel)
{
    Harness h;
    h.show(u"a"_s);
    CanvasTestPage &a = h.page();
    h.show(u"b"_s);
    EXPECT_EQ(h.pages.size(), 2);
    EXPECT_FALSE(a.shown);
    EXPECT_EQ(h.manager->panelSessionKey(), u"b"_s);
    h.manager->hide(u"a"_s);
    EXPECT_TRUE(h.page().shown);
    h.manager->hide(u" b "_s);
    EXPECT_FALSE(h.page().shown);
    EXPECT_EQ(h.visibility.last(), false);
    // Hidden, not dropped: the next show brings the same panel back without loading.
    EXPECT_EQ(h.show(u"b"_s).status, CanvasShowStatus::shown);
    EXPECT_EQ(h.pages.size(), 2);
    EXPECT_TRUE(h.page().shown);
}

TEST(CanvasPanelManager, framesAreRememberedPerSession)
{
    Harness h;
    h.show(u"s"_s);
    h.page().frame = QRect(100, 120, 600, 500);
    h.manager->hide(u"s"_s);
    EXPECT_TRUE(h.defaults->contains(u"vantrel.canvas.frame.s"_s));
    h.show(u"other"_s);
    h.show(u"s"_s);
    EXPECT_EQ(h.page().frame, QRect(100, 120, 600, 500));
    CanvasPlacement placement;
    placement.width = 100;
    h.show(u"s"_s, std::nullopt, placement);
    EXPECT_EQ(h.page().frame.width(), 360);
}

TEST(CanvasPanelManager, helloSnapshotsMoveAnIdlePanelToTheAgentPage)
{
    Harness h;
    h.manager->handleGatewayPush(GatewayPush::snapshot(helloWith(u"http://127.0.0.1:18793"_s)));
    EXPECT_TRUE(h.pages.isEmpty());
    h.show(u"main"_s);
    h.manager->handleGatewayPush(GatewayPush::snapshot(helloWith(u"http://127.0.0.1:18793"_s)));
    EXPECT_EQ(h.page().loads.last(), QUrl(u"http://127.0.0.1:18793/__vantrel__/a2ui/?platform=macos"_s));
    h.manager->handleGatewayPush(GatewayPush::snapshot(helloWith(u"http://10.0.0.2:18793"_s)));
    EXPECT_EQ(h.page().loads.last().host(), u"10.0.0.2"_s);
    const qsizetype loads = h.page().loads.size();
    h.show(u"main"_s, u"https://example.com/"_s);
    h.manager->handleGatewayPush(GatewayPush::snapshot(helloWith(u"http://10.0.0.3:1"_s)));
    h.manager->handleGatewayPush(GatewayPush::snapshot(helloWith(u"  "_s)));
    h.manager->handleGatewayPush(GatewayPush::snapshot(helloWith(u"http://[bad"_s)));
    EXPECT_EQ(h.page().loads.size(), loads + 1);
    EXPECT_EQ(h.page().loads.last(), QUrl(u"https://example.com/"_s));
}

TEST(CanvasPanelManager, showWithoutTargetFollowsTheKnownCanvasHost)
{
    Harness h;
    h.canvasHost = u"http://127.0.0.1:18793/"_s;
    const CanvasShowResult result = h.show(u"main"_s);
    EXPECT_EQ(result.effectiveTarget, u"/"_s);
    ASSERT_EQ(h.page().loads.size(), 2);
    EXPECT_EQ(h.page().loads.last(), QUrl(u"http://127.0.0.1:18793/__vantrel__/a2ui/?platform=macos"_s));
    EXPECT_EQ(h.manager->lastAutoA2UIUrl(), u"http://127.0.0.1:18793/__vantrel__/a2ui/?platform=macos"_s);
}

TEST(CanvasPanelManager, evalAndSnapshot)
{
    Harness h;
    h.responder
        = [](const QString &script) -> QVariant { return script.contains(u"1 + 1"_s) ? QVariant(2) : QVariant(); };
    EXPECT_EQ(*runTask(h.manager->eval(u"main"_s, u"1 + 1"_s)), u"2"_s);
    EXPECT_EQ(*runTask(h.manager->eval(u"main"_s, u"void 0"_s)), QString());
}

TEST(CanvasPanelManager, sessionFoldersAreMadePrivateAlsoWhenTheyExisted)
{
    Harness h;
    QDir().mkpath(h.session("main"));
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::ExeOther;
    QFile::setPermissions(h.root, open);
    QFile::setPermissions(h.session("main"), open);
    h.show(u"main"_s);
    EXPECT_EQ(fileMode(h.root), 0700u);
    EXPECT_EQ(fileMode(h.session("main")), 0700u);
    h.show(u"other"_s);
    EXPECT_EQ(fileMode(h.session("other")), 0700u);
}

TEST(CanvasPanelManager, theRootMustBeCreatable)
{
    Harness h;
    write(h.root); // a file where the folder should be
    EXPECT_THROW(h.show(u"main"_s), CanvasError);
    EXPECT_FALSE(h.manager->panelController());
}

TEST(CanvasPanelManager, debugStatusAndAutoNavigationRule)
{
    Harness h;
    h.show(u"main"_s);
    EXPECT_TRUE(h.page().scripts.last().contains(u"Connected"_s));
    CanvasWindowController *controller = h.manager->panelController();
    EXPECT_TRUE(controller->shouldAutoNavigateToA2UI(std::nullopt));
    controller->load(u"page.html"_s);
    EXPECT_FALSE(controller->shouldAutoNavigateToA2UI(std::nullopt));
    EXPECT_FALSE(controller->shouldAutoNavigateToA2UI(u"  "_s));
    EXPECT_TRUE(controller->shouldAutoNavigateToA2UI(u" page.html "_s));
    // A page that finishes loading gets the status again.
    const qsizetype scripts = h.page().scripts.size();
    h.page().setup.hooks.loadFinished();
    EXPECT_EQ(h.page().scripts.size(), scripts + 1);
}

TEST(CanvasPanelManager, folderChangesReloadCanvasPagesOnly)
{
    Harness h;
    h.show(u"main"_s);
    CanvasWindowController *controller = h.manager->panelController();
    controller->reloadIfNeeded();
    EXPECT_EQ(h.page().reloads, 0); // the start page, and still no index
    write(h.session("main") + u"/notes.txt"_s);
    controller->reloadIfNeeded();
    EXPECT_EQ(h.page().reloads, 0);
    write(h.session("main") + u"/index.htm"_s);
    controller->reloadIfNeeded();
    EXPECT_EQ(h.page().reloads, 1);
    controller->load(u"https://example.com/"_s);
    controller->reloadIfNeeded();
    EXPECT_EQ(h.page().reloads, 1);
}

TEST(CanvasFolderWatcher, watchesNewSubFoldersAndCoalescesBursts)
{
    QTemporaryDir dir;
    int changes = 0;
    CanvasFolderWatcher watcher(dir.path(), 20, [&changes] { ++changes; });
    watcher.start();
    EXPECT_TRUE(watcher.isRunning());
    QDir().mkpath(dir.path() + u"/deep/er"_s);
    EXPECT_TRUE(waitUntil([&] { return watcher.watchedFolders().contains(dir.path() + u"/deep/er"_s); }));
    runPastArmedTimers({ &watcher });
    const int before = changes;
    write(dir.path() + u"/deep/er/a.css"_s);
    write(dir.path() + u"/deep/er/b.css"_s);
    EXPECT_TRUE(waitUntil([&] { return changes > before; }));
    runPastArmedTimers({ &watcher });
    EXPECT_EQ(changes, before + 1);
    watcher.stop();
    EXPECT_FALSE(watcher.isRunning());
}

TEST(CanvasPanelManager, agentToUIActionsReachTheAgent)
{
    Harness h;
    h.canvasHost = u"http://127.0.0.1:18793"_s;
    h.show(u"main"_s, u"/"_s);
    auto post = [&](const QString &body, const QString &page) { h.page().setup.hooks.a2uiMessage(body, QUrl(page)); };
    const QString action
        = uR"({"userAction":{"id":" a-1 ","name":"Submit form","surfaceId":" ","context":[{"k":1}]}})"_s;
    post(action, u"vantrel-canvas://main/"_s);
    ASSERT_TRUE(waitUntil([&] { return h.sent.size() == 1; }));
    EXPECT_EQ(h.sent[0].message,
        u"CANVAS_A2UI action=Submit_form session=main surface=main component=- host=Lab_Box instance=abc "
        u"ctx=[{\"k\":1}] default=update_canvas"_s);
    EXPECT_EQ(h.sent[0].idempotencyKey, u"a-1"_s);
    EXPECT_EQ(h.sent[0].thinking, u"low"_s);
    EXPECT_FALSE(h.sent[0].deliver);
    EXPECT_TRUE(waitUntil([&] { return h.page().scripts.last().contains(u"vantrel:a2ui-action-status"_s); }));
    EXPECT_TRUE(h.page().scripts.last().contains(u"\"id\":\"a-1\""_s));

    // The canvas host's exact origin is accepted; anything else is dropped.
    post(uR"({"name":"go"})"_s, u"http://127.0.0.1:18793/__vantrel__/a2ui/"_s);
    ASSERT_TRUE(waitUntil([&] { return h.sent.size() == 2; }));
    EXPECT_EQ(h.sent[1].idempotencyKey.size(), 36);
    post(uR"({"name":"go"})"_s, u"http://127.0.0.1:9999/"_s);
    post(uR"({"name":"go"})"_s, u"http://192.168.1.5:18793/"_s);
    post(uR"({"name":"go"})"_s, u"https://127.0.0.1:18793/"_s);
    post(uR"({"userAction":{"id":"x"}})"_s, u"vantrel-canvas://main/"_s);
    post(uR"([1,2])"_s, u"vantrel-canvas://main/"_s);
    post(uR"({})"_s, u"vantrel-canvas://main/"_s);
    runPastArmedTimers();
    EXPECT_EQ(h.sent.size(), 2);

    // A failed send is reported to the page.
    h.agentResult = GatewayAgentResult { false, u"gateway down"_s };
    post(uR"({"userAction":{"id":"b-2","name":"go"}})"_s, u"vantrel-canvas://main/"_s);
    EXPECT_TRUE(waitUntil([&] { return h.page().scripts.last().contains(u"gateway down"_s); }));
    EXPECT_TRUE(h.page().scripts.last().contains(u"\"ok\":false"_s));
}

namespace {

// What the links' gate lets through to the system's opener.
class OpenerEnvironment final : public DeepLinkEnvironment
{
public:
    QList<QUrl> opened;
    bool isPaused() override { return false; }
    bool isLocalMode() override { return false; }
    void activateLocalGateway() override { }
    QCoro::Task<QString> mainSessionKey(int) override { co_return u"main"_s; }
    QCoro::Task<std::pair<bool, QString>> sendAgent(DeepLinkAgentTurn) override
    {
        co_return std::pair<bool, QString> { true, QString() };
    }
    void presentAlert(const QString &, const QString &, std::function<void()> closed) override { closed(); }
    QCoro::Task<bool> confirm(QString, QString) override { co_return false; }
    void openExternally(const QUrl &url) override { opened.append(url); }
};

} // namespace

// The app's canvas hands a page's mail links to the links' gate, not straight to the system: a
// page that opens them over and over gets one a second at most.
TEST(CanvasPanelManager, theAppsCanvasHandsMailLinksThroughTheLinksGate)
{
    IsolatedEnvironment isolated;
    qint64 now = 1'000'000;
    const auto opener = std::make_shared<OpenerEnvironment>();
    DeepLinkHandler handler(opener, nullptr, [&now] { return now; });
    SharedInstance<DeepLinkHandler>::Scoped installed(handler);
    const CanvasPanelManager::Dependencies deps = CanvasPanelManager::Dependencies::live({});
    const QUrl mail(u"mailto:someone@example.com"_s);
    deps.environment.openExternally(mail);
    ASSERT_TRUE(waitUntil([&] { return opener->opened.size() == 1; }));
    for (int i = 0; i < 5; ++i)
        deps.environment.openExternally(mail);
    runPastArmedTimers();
    EXPECT_EQ(opener->opened.size(), 1);
    now += DeepLinkHandler::promptSpacingMs;
    deps.environment.openExternally(mail);
    ASSERT_TRUE(waitUntil([&] { return opener->opened.size() == 2; }));
    runPastArmedTimers();
    EXPECT_EQ(opener->opened, (QList<QUrl> { mail, mail }));
}
