// The canvas panel over the real web engine: pages of the canvas scheme, the page bridge that
// carries agent-to-UI actions, deep links from canvas pages, a canvas host page on a loopback
// server, snapshots, the chrome, the start page of an empty session folder with the
// controller's debug status, and a reader meeting the page only while the panel shows.
#include "Vantrel/Canvas/CanvasA2UIBridge.h"
#include "Vantrel/Canvas/CanvasScheme.h"
#include "Vantrel/Canvas/CanvasWindowController.h"
#include "Vantrel/Canvas/Widgets/WebCanvas/CanvasWebSurface.h"
#include "Vantrel/Platform/UserDefaults.h"

#include "OnePageServer.h"
#include "TestSupport.h"

#include "VantrelKit/WebView/WebViewJavaScriptSupport.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;
using namespace Qt::StringLiterals;

namespace {

// The engine must be told before the application object exists; tests run as root in CI,
// where Chromium's sandbox cannot start.
const bool engineEnvironment = [] {
    CanvasWebSurface::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    return true;
}();

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct Panel
{
    Panel()
    {
        root = dir.path() + u"/canvas"_s;
        QDir().mkpath(root + u"/main"_s);
        CanvasSurface::Setup setup;
        setup.sessionKey = u"main"_s;
        setup.canvasRoot = root;
        setup.bridgeScript = CanvasA2UIBridge::bridgeScript({ u"main"_s, u"secret-key-123"_s, u"Lab Box"_s, u"abc"_s });
        setup.hooks.a2uiMessage = [this](const QString &json, const QUrl &page) {
            posted.append(json);
            postedFrom.append(page);
        };
        setup.hooks.deepLink = [this](const QUrl &url) { deepLinks.append(url); };
        setup.hooks.openExternally = [this](const QUrl &url) { opened.append(url); };
        setup.hooks.loadFinished = [this] { ++loads; };
        setup.hooks.closeRequested = [this] { ++closes; };
        surface = std::make_unique<CanvasWebSurface>(std::move(setup));
        surface->present(QRect(40, 40, 520, 680));
    }
    bool loadAndWait(const QUrl &url)
    {
        const int before = loads;
        surface->load(url);
        return waitUntil([&] { return loads > before; }, 30000);
    }
    QString eval(const QString &script)
    {
        return *runTask(WebViewJavaScriptSupport::evaluateToString(surface->evaluator(), script), 20000);
    }

    QTemporaryDir dir;
    QString root;
    std::unique_ptr<CanvasWebSurface> surface;
    QStringList posted;
    QList<QUrl> postedFrom;
    QList<QUrl> deepLinks;
    QList<QUrl> opened;
    int loads = 0;
    int closes = 0;
};

const char actionPage[] = R"(<!doctype html><html><body><p id="t">canvas page</p>
<script>
function fire(name) {
  window.dispatchEvent(new CustomEvent('a2uiaction', { detail: { eventType: 'a2ui.action',
    action: { name, context: [{ k: 'v' }] }, surfaceId: 'main', sourceComponentId: 'btn' } }));
}
</script></body></html>)";

} // namespace

TEST(CanvasWebSurface, servesSessionFilesThroughTheScheme)
{
    Panel panel;
    write(panel.root + u"/main/index.html"_s, "<!doctype html><title>Home</title><p>hi</p>");
    write(panel.root + u"/secret.txt"_s, "root secret");
    ASSERT_TRUE(panel.loadAndWait(QUrl(u"vantrel-canvas://main/"_s)));
    EXPECT_EQ(panel.eval(u"document.title"_s), u"Home"_s);
    // A percent-encoded climb out of the folder gets the refusal page.
    ASSERT_TRUE(panel.loadAndWait(QUrl(u"vantrel-canvas://main/%252e%252e/secret.txt"_s)));
    const QString body = panel.eval(u"document.body.innerText"_s);
    EXPECT_FALSE(body.contains(u"root secret"_s));
    // Canvas pages cannot read local files.
    EXPECT_EQ(panel.eval(u"location.protocol"_s), u"vantrel-canvas:"_s);
}

// A page that names ".." as its session reaches the handler with a host the URL cannot hold:
// it is answered as an invalid session, not a missing one.
TEST(CanvasWebSurface, aHostOfTwoDotsIsAnInvalidSession)
{
    Panel panel;
    write(panel.root + u"/main/index.html"_s, "<!doctype html><title>Home</title>");
    ASSERT_TRUE(panel.loadAndWait(QUrl(u"vantrel-canvas://main/"_s)));
    const int before = panel.loads;
    panel.eval(u"location.href = 'vantrel-canvas://../x'; 'ok'"_s);
    ASSERT_TRUE(waitUntil([&] { return panel.loads > before; }, 30000));
    EXPECT_TRUE(panel.eval(u"document.body.innerText"_s).contains(u"Invalid session."_s))
        << panel.eval(u"location.href + ' ' + document.body.innerText"_s).toStdString();
}

// The engine reads a numeric host as an IPv4 address ("123" as "0.0.0.123"): a session named
// like a number still gets its own folder's page.
TEST(CanvasWebSurface, aSessionNamedLikeANumberGetsItsOwnPage)
{
    Panel panel;
    write(panel.root + u"/123/index.html"_s, "<!doctype html><title>Session 123</title>");
    const std::optional<QUrl> url = CanvasScheme::makeURL(CanvasScheme::sanitizeSessionKey(u"123"_s), u"/"_s);
    ASSERT_TRUE(url);
    ASSERT_TRUE(panel.loadAndWait(*url));
    EXPECT_EQ(panel.eval(u"document.title"_s), u"Session 123"_s);
    EXPECT_EQ(panel.eval(u"location.host"_s), u"313233.session"_s);
}

TEST(CanvasWebSurface, actionsTravelOverThePageBridge)
{
    Panel panel;
    write(panel.root + u"/main/index.html"_s, actionPage);
    ASSERT_TRUE(panel.loadAndWait(QUrl(u"vantrel-canvas://main/"_s)));
    ASSERT_TRUE(waitUntil(
        [&] {
            return panel.eval(u"String(!!(window.webkit && window.webkit.messageHandlers.vantrelCanvasA2UIAction))"_s)
                == u"true"_s;
        },
        10000));
    panel.eval(u"fire('Submit')"_s);
    ASSERT_TRUE(waitUntil([&] { return !panel.posted.isEmpty(); }, 10000));
    EXPECT_TRUE(panel.posted[0].contains(u"\"name\":\"Submit\""_s));
    EXPECT_TRUE(panel.posted[0].contains(u"\"userAction\""_s));
    EXPECT_EQ(panel.postedFrom[0].scheme(), u"vantrel-canvas"_s);
    const auto action = CanvasA2UIBridge::readAction(panel.posted[0], u"main"_s, u"Lab Box"_s, u"ABC"_s);
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->agentMessage.contains(u"component=btn"_s));
    // The install guard: running the bridge again adds no second listener.
    panel.eval(CanvasA2UIBridge::bridgeScript({ u"main"_s, u"k"_s, u"m"_s, u"i"_s }));
    panel.eval(u"fire('Again')"_s);
    ASSERT_TRUE(waitUntil([&] { return panel.posted.size() >= 2; }, 10000));
    runPastArmedTimers();
    EXPECT_EQ(panel.posted.size(), 2);
    // The unattended key is nowhere on the page's globals.
    EXPECT_EQ(panel.eval(u"String(Object.getOwnPropertyNames(window).some(n => { try { return "
                         u"String(window[n]).includes('secret-key-123'); } catch (e) { return false; } }))"_s),
        u"false"_s);
}

// The engine hands a page's links to other schemes over only after a user gesture: the test
// clicks a link that covers the page, as the user would.
void clickLink(Panel &panel, const QString &href)
{
    panel.eval(
        u"document.body.innerHTML = '<a href=\"%1\" style=\"position:fixed;inset:0;display:block\">go</a>'; 'ok'"_s.arg(
            href));
    auto *view = panel.surface->window()->findChild<QWebEngineView *>();
    ASSERT_NE(view, nullptr);
    QWidget *target = view->focusProxy() ? view->focusProxy() : view;
    const QPoint centre = target->rect().center();
    QTest::mouseClick(target, Qt::LeftButton, {}, centre);
}

TEST(CanvasWebSurface, deepLinksOnlyFromCanvasPagesAndMailToTheSystem)
{
    Panel panel;
    write(panel.root + u"/main/index.html"_s, "<!doctype html><p>x</p>");
    ASSERT_TRUE(panel.loadAndWait(QUrl(u"vantrel-canvas://main/"_s)));
    clickLink(panel, u"vantrel://agent?message=hi"_s);
    ASSERT_TRUE(waitUntil([&] { return panel.deepLinks.size() == 1; }, 10000));
    EXPECT_EQ(panel.deepLinks[0].host(), u"agent"_s);
    clickLink(panel, u"mailto:someone@example.com"_s);
    ASSERT_TRUE(waitUntil([&] { return panel.opened.size() == 1; }, 10000));
    clickLink(panel, u"tel:123"_s);
    runPastArmedTimers();
    EXPECT_EQ(panel.opened.size(), 1);
    EXPECT_EQ(panel.surface->currentUrl().scheme(), u"vantrel-canvas"_s);

    // The same link from a web page is ignored.
    test::OnePageServer server("<!doctype html><p>web</p>");
    ASSERT_TRUE(panel.loadAndWait(QUrl(server.url())));
    clickLink(panel, u"vantrel://agent?message=hi"_s);
    runPastArmedTimers();
    EXPECT_EQ(panel.deepLinks.size(), 1);
}

TEST(CanvasWebSurface, canvasHostPageDrivesItsOwnHost)
{
    Panel panel;
    test::OnePageServer server(R"(<!doctype html><p>host</p><script>
      globalThis.vantrelA2UI = { applied: [], reset() { this.applied = []; return { ok: true }; },
        applyMessages(m) { this.applied.push(...m); return { ok: true, count: this.applied.length }; } };
      window.webkit.messageHandlers.vantrelCanvasA2UIAction.postMessage({ userAction: { name: 'hostAction' } });
    </script>)");
    ASSERT_TRUE(panel.loadAndWait(QUrl(server.url() + u"__vantrel__/a2ui/?platform=macos"_s)));
    EXPECT_EQ(
        panel.eval(u"(() => { const host = globalThis.vantrelA2UI; return String(Boolean(host)); })()"_s), u"true"_s);
    EXPECT_EQ(panel.eval(u"JSON.stringify(globalThis.vantrelA2UI.applyMessages([{ beginRendering: {} }]))"_s),
        u"{\"ok\":true,\"count\":1}"_s);
    ASSERT_TRUE(waitUntil([&] { return !panel.posted.isEmpty(); }, 10000));
    EXPECT_EQ(panel.postedFrom[0].port(), server.serverPort());
}

TEST(CanvasWebSurface, snapshotAndChrome)
{
    Panel panel;
    write(panel.root + u"/main/index.html"_s,
        "<!doctype html><body style='margin:0;background:rgb(0,128,255)'><p>colour</p></body>");
    ASSERT_TRUE(panel.loadAndWait(QUrl(u"vantrel-canvas://main/"_s)));
    QImage image;
    EXPECT_TRUE(waitUntil(
        [&] {
            image = *runTask(panel.surface->snapshot());
            return !image.isNull() && image.pixelColor(image.width() / 2, image.height() - 20) == QColor(0, 128, 255);
        },
        20000));
    EXPECT_GE(image.width(), 500);

    CanvasPanelWindow *window = panel.surface->window();
    EXPECT_EQ(window->chromeOpacity(), 0);
    window->closeButton()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(waitUntil([&] { return window->chromeOpacity() == 1; }));
    window->closeButton()->click();
    EXPECT_EQ(panel.closes, 1);
    EXPECT_EQ(window->minimumSize(), QSize(360, 360));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
}

// The start page of a session folder without an index shows the debug status that the window
// controller holds: applied at once, and again after every load.
TEST(CanvasWebSurface, theControllersDebugStatusShowsOnTheStartPage)
{
    QTemporaryDir dir;
    auto env = std::make_shared<CanvasEnvironment>();
    int loads = 0;
    env->makeSurface = [&loads](CanvasSurface::Setup setup) -> std::unique_ptr<CanvasSurface> {
        setup.hooks.loadFinished = [&loads, controllerHook = std::move(setup.hooks.loadFinished)] {
            if (controllerHook)
                controllerHook();
            ++loads;
        };
        return CanvasWebSurface::factory()(std::move(setup));
    };
    env->defaults = std::make_shared<UserDefaults>();
    env->anchor = [] { return std::optional<QRect>(QRect(10, 10, 1, 1)); };
    env->watchDelayMs = 20;
    CanvasWindowController controller(u"main"_s, dir.path() + u"/canvas"_s, env);
    auto eval = [&](const QString &script) {
        return *runTask(WebViewJavaScriptSupport::evaluateToString(controller.surface().evaluator(), script), 20000);
    };
    // What the page shows: the status's two lines, or "hidden".
    const QString shown = uR"JS((() => {
          const status = document.getElementById('status');
          if (!status) return 'no page';
          if (status.hidden || getComputedStyle(status).display === 'none') return 'hidden';
          const line = (id) => { const e = document.getElementById(id); return e.hidden ? '-' : e.innerText; };
          return line('status-title') + '|' + line('status-subtitle');
        })())JS"_s;

    // Set before the page exists: the page gets it once it has loaded.
    controller.updateDebugStatus(true, u"Remote control"_s, u"Connected"_s);
    controller.showCanvas(u"/"_s);
    ASSERT_TRUE(waitUntil([&] { return loads > 0; }, 30000));
    EXPECT_TRUE(waitUntil([&] { return eval(shown) == u"Remote control|Connected"_s; }, 10000))
        << eval(shown).toStdString();
    EXPECT_EQ(eval(u"document.getElementById('session-name').textContent"_s), u"main"_s);
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    EXPECT_EQ(eval(u"document.documentElement.dataset.appearance"_s), dark ? u"dark"_s : u"light"_s);

    // Switched off: hidden, the lines kept for the next time.
    controller.updateDebugStatus(false, u"Remote control"_s, u"Disconnected"_s);
    EXPECT_TRUE(waitUntil([&] { return eval(shown) == u"hidden"_s; }, 10000));
    controller.updateDebugStatus(true, u"Unconfigured"_s, std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return eval(shown) == u"Unconfigured|-"_s; }, 10000));

    // A reload starts a fresh page; the status comes back with it. Text is shown as text.
    controller.updateDebugStatus(true, u"<b>Local</b>"_s, u"local"_s);
    const int before = loads;
    controller.surface().reload();
    ASSERT_TRUE(waitUntil([&] { return loads > before; }, 30000));
    EXPECT_TRUE(waitUntil([&] { return eval(shown) == u"<b>Local</b>|local"_s; }, 10000));
    EXPECT_EQ(eval(u"String(document.querySelector('#status b'))"_s), u"null"_s);
}

// The panel is hidden between uses, its page kept: a reader meets the page's document only while
// the panel shows (the engine's document calls itself shown whatever its view does).
TEST(CanvasWebSurface, aReaderMeetsThePageOnlyWhileThePanelShows)
{
    const bool wasActive = QAccessible::isActive();
    QAccessible::setActive(true);
    {
        Panel panel;
        write(panel.root + u"/main/index.html"_s, "<!doctype html><title>Home</title><h1>Trip</h1>");
        ASSERT_TRUE(panel.loadAndWait(QUrl(u"vantrel-canvas://main/"_s)));
        auto *view = panel.surface->window()->findChild<QWebEngineView *>();
        ASSERT_TRUE(view);
        const auto document = [view]() -> QAccessibleInterface * {
            QAccessibleInterface *own = QAccessible::queryAccessibleInterface(view);
            QAccessibleInterface *page = own && own->childCount() > 0 ? own->child(0) : nullptr;
            return page && page->role() == QAccessible::WebDocument ? page : nullptr;
        };
        ASSERT_TRUE(waitUntil([&] { return document() != nullptr; }, 30000));
        panel.surface->hide();
        EXPECT_EQ(document(), nullptr);
        panel.surface->present(QRect(40, 40, 520, 680));
        EXPECT_TRUE(waitUntil([&] { return document() != nullptr; }, 10000));
    }
    QAccessible::setActive(wasActive);
}
