// The canvas panel: a session's own page, the start page of an empty session folder and an
// agent-to-UI page served by a loopback canvas host, each without and with the hover chrome;
// the start page without and with the app's debug status line.
#include "OnePageServer.h"
#include "Vantrel/Canvas/CanvasA2UIBridge.h"
#include "Vantrel/Canvas/Widgets/WebCanvas/CanvasWebSurface.h"
#include "VantrelKit/WebView/WebViewJavaScriptSupport.h"
#include "ViewShots.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace vantrel;
using namespace vantrel::viewshots;

namespace {

// The canvas scheme is registered before the application object exists.
const bool canvasEngineEnvironment = [] {
    CanvasWebSurface::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    return true;
}();

const char sessionPage[] = R"(<!doctype html><html><head><meta charset="utf-8"><style>
body { margin: 0; font: 14px system-ui, sans-serif; background: #f6f7fb; color: #1f2937; }
header { padding: 22px 24px 8px; font-size: 20px; font-weight: 600; }
.card { margin: 12px 24px; padding: 14px 16px; background: #fff; border-radius: 10px;
  box-shadow: 0 1px 3px rgba(0,0,0,.08); }
.bar { height: 8px; border-radius: 4px; background: #dbe4ff; margin-top: 10px; }
.bar > div { height: 8px; border-radius: 4px; background: #4f7cff; }
</style></head><body><header>Trip planner</header>
<div class="card"><b>Flights</b><div>Lisbon → Porto, Friday 09:40</div>
<div class="bar"><div style="width: 70%"></div></div></div>
<div class="card"><b>Hotel</b><div>Two nights, breakfast included</div></div>
<div class="card"><b>Checklist</b><ul><li>Passport</li><li>Charger</li><li>Rain jacket</li></ul></div>
</body></html>)";

const char a2uiPage[] = R"(<!doctype html><html><head><meta charset="utf-8"><style>
body { margin: 0; font: 14px system-ui, sans-serif; background: #111827; color: #e5e7eb; }
.surface { margin: 20px; padding: 16px; border: 1px solid #374151; border-radius: 12px; }
button { margin-top: 12px; padding: 8px 14px; border: 0; border-radius: 8px; background: #6366f1; color: #fff; }
input { width: 90%; padding: 8px; border-radius: 6px; border: 1px solid #4b5563; background: #1f2937; color: #e5e7eb; }
</style></head><body><div class="surface"><div style="font-size:18px;font-weight:600">Book a table</div>
<p>Where should the agent reserve?</p><input value="Café Central, 8 pm"><br><button>Confirm</button></div>
<script>globalThis.vantrelA2UI = { reset() { return { ok: true }; }, applyMessages() { return { ok: true }; } };</script>
</body></html>)";

void shoot(ShotContext &shot, const QString &name, const QUrl &url, const QString &root)
{
    int loads = 0;
    CanvasSurface::Setup setup;
    setup.sessionKey = QStringLiteral("agent:main:main");
    setup.canvasRoot = root;
    setup.bridgeScript = CanvasA2UIBridge::bridgeScript(
        { setup.sessionKey, QStringLiteral("k"), QStringLiteral("m"), QStringLiteral("i") });
    setup.hooks.loadFinished = [&loads] { ++loads; };
    CanvasWebSurface surface(std::move(setup));
    surface.present(QRect(60, 60, 520, 680));
    surface.load(url);
    ShotContext::waitFor([&loads] { return loads > 0; }, 20000);
    ShotContext::waitForSteadyPixels(surface.window());
    surface.window()->setChromeShown(false, false);
    shot.save(surface.window(), name);
    surface.window()->setChromeShown(true, false);
    shot.save(surface.window(), name + QStringLiteral("-chrome"));
}

} // namespace

VANTREL_VIEW_SHOT("canvas")
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/canvas");
    QDir().mkpath(root + QStringLiteral("/agent_main_main"));
    QDir().mkpath(root + QStringLiteral("/trip"));
    QFile page(root + QStringLiteral("/trip/index.html"));
    if (page.open(QIODevice::WriteOnly))
        page.write(sessionPage);
    page.close();
    shoot(shot, QStringLiteral("canvas-local"), QUrl(QStringLiteral("vantrel-canvas://trip/")), root);
    shoot(shot, QStringLiteral("canvas-welcome"), QUrl(QStringLiteral("vantrel-canvas://agent_main_main/")), root);
    test::OnePageServer server(a2uiPage);
    shoot(shot, QStringLiteral("canvas-a2ui"), QUrl(server.url() + QStringLiteral("__vantrel__/a2ui/?platform=macos")),
        root);
}

VANTREL_VIEW_SHOT("canvas-scaffold")
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/canvas");
    QDir().mkpath(root + QStringLiteral("/agent_main_main"));
    int loads = 0;
    CanvasSurface::Setup setup;
    setup.sessionKey = QStringLiteral("agent:main:main");
    setup.canvasRoot = root;
    setup.bridgeScript = CanvasA2UIBridge::bridgeScript(
        { setup.sessionKey, QStringLiteral("k"), QStringLiteral("m"), QStringLiteral("i") });
    setup.hooks.loadFinished = [&loads] { ++loads; };
    CanvasWebSurface surface(std::move(setup));
    surface.present(QRect(60, 60, 520, 680));
    surface.load(QUrl(QStringLiteral("vantrel-canvas://agent_main_main/")));
    ShotContext::waitFor([&loads] { return loads > 0; }, 20000);
    ShotContext::waitForSteadyPixels(surface.window());
    surface.window()->setChromeShown(false, false);
    shot.save(surface.window(), QStringLiteral("canvas-scaffold"));
    // What the window controller sends while the debug pane is on; the page draws it in its time.
    QImage before = ShotContext::waitForSteadyPixels(surface.window());
    WebViewJavaScriptSupport::applyDebugStatus(
        surface.evaluator(), true, QStringLiteral("Remote control"), QStringLiteral("Connected"));
    ShotContext::waitForSteadyPixels(surface.window(), before);
    shot.save(surface.window(), QStringLiteral("canvas-scaffold-status"));
    before = ShotContext::waitForSteadyPixels(surface.window());
    WebViewJavaScriptSupport::applyDebugStatus(surface.evaluator(), true, QStringLiteral("Remote control"),
        QStringLiteral("Gateway unreachable at wss://gateway.example.net:18789 (connection refused, retrying in 8 s)"));
    ShotContext::waitForSteadyPixels(surface.window(), before);
    surface.window()->setChromeShown(true, false);
    shot.save(surface.window(), QStringLiteral("canvas-scaffold-status-long-chrome"));
}
