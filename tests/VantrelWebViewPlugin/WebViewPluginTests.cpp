// The app's web views come from a plugin loaded on first use: the web engine is not in the
// process before a view is asked for, the plugin registers the canvas scheme late and its
// panel serves session pages, the HTML preview comes from the same library, and a missing
// plugin only means no views. Under a real X server, the chat's artifact card shows the page.
#include "Vantrel/App/WebViewPlugin.h"

#include "HtmlArtifactOnScreen.h"

#include "TestSupport.h"

#include "VantrelKit/WebView/WebViewJavaScriptSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;
using namespace Qt::StringLiterals;

namespace {

// As the app's main() does: no shared GL contexts asked for before the application (the plugin
// sets them up). Tests run as root in CI, where Chromium's sandbox cannot start.
const bool engineEnvironment = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    return true;
}();

bool webEngineMapped()
{
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

CanvasSurface::Setup setupFor(const QString &root, int *loads)
{
    CanvasSurface::Setup setup;
    setup.sessionKey = u"main"_s;
    setup.canvasRoot = root;
    setup.hooks.loadFinished = [loads] { ++*loads; };
    return setup;
}

} // namespace

TEST(WebViewPlugin, loadsTheWebEngineOnlyWhenAPanelIsFirstMade)
{
    QTemporaryDir dir;
    const QString root = dir.path() + u"/canvas"_s;
    QDir().mkpath(root + u"/main"_s);
    QFile page(root + u"/main/index.html"_s);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<!doctype html><title>From the plugin</title><p>hi</p>");
    page.close();

    const WebViewPlugin plugin({ QStringLiteral(VANTREL_WEBVIEW_PLUGIN_DIR) });
    const CanvasSurfaceFactory factory = plugin.canvasSurfaces();
    EXPECT_FALSE(webEngineMapped());
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr) << "GL is set up before any view needs it";

    int loads = 0;
    std::unique_ptr<CanvasSurface> surface = factory(setupFor(root, &loads));
    ASSERT_TRUE(surface);
    EXPECT_TRUE(webEngineMapped());
    EXPECT_NE(QOpenGLContext::globalShareContext(), nullptr);
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    surface->present(QRect(40, 40, 420, 520));
    surface->load(QUrl(u"vantrel-canvas://main/"_s));
    ASSERT_TRUE(waitUntil([&] { return loads > 0; }, 30000));
    EXPECT_EQ(*runTask(WebViewJavaScriptSupport::evaluateToString(surface->evaluator(), u"document.title"_s), 20000),
        u"From the plugin"_s);

    // The second panel, and the HTML preview, come from the plugin already loaded.
    int otherLoads = 0;
    EXPECT_TRUE(factory(setupFor(root, &otherLoads)));
    QWidget host;
    QWidget *preview = plugin.htmlPreviews()(u"<p>artifact</p>"_s, {}, &host);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->parentWidget(), &host);
}

TEST(WebViewPlugin, noPluginMeansNoPanel)
{
    QTemporaryDir empty;
    const bool engineBefore = webEngineMapped();
    const WebViewPlugin plugin({ empty.path(), empty.path() + u"/none"_s });
    int loads = 0;
    EXPECT_FALSE(plugin.canvasSurfaces()(setupFor(empty.path(), &loads)));
    // Asked again, it does not retry (and does not log again).
    EXPECT_FALSE(plugin.canvasSurfaces()(setupFor(empty.path(), &loads)));
    QWidget host;
    EXPECT_EQ(plugin.htmlPreviews()(u"<p>artifact</p>"_s, {}, &host), nullptr);
    EXPECT_EQ(webEngineMapped(), engineBefore);
}

TEST(WebViewPlugin, rootNeedsTheSandboxTurnedOff)
{
    EXPECT_TRUE(WebViewPlugin::refusalForRoot(1000, false, {}).isEmpty());
    EXPECT_FALSE(WebViewPlugin::refusalForRoot(0, false, "--disable-gpu").isEmpty());
    EXPECT_TRUE(WebViewPlugin::refusalForRoot(0, true, {}).isEmpty());
    EXPECT_TRUE(WebViewPlugin::refusalForRoot(0, false, "--disable-gpu --no-sandbox").isEmpty());
}

TEST(WebViewPlugin, looksBesideTheExecutableThenInTheInstalledLibraryFolder)
{
    // The folder the install rules put the plugins in (lib/<multiarch triplet>/vantrel).
    const QString installed = QStringLiteral(VANTREL_PLUGIN_FOLDER);
    ASSERT_TRUE(installed.startsWith(u"lib/"_s) && installed.endsWith(u"/vantrel"_s)) << installed.toStdString();
    const struct
    {
        QString applicationDir;
        QStringList folders;
    } cases[] = {
        { u"/usr/bin"_s, { u"/usr/bin"_s, u"/usr/"_s + installed } },
        { u"/opt/vantrel/bin"_s, { u"/opt/vantrel/bin"_s, u"/opt/vantrel/"_s + installed } },
        { u"/tmp/root/usr/local/bin"_s, { u"/tmp/root/usr/local/bin"_s, u"/tmp/root/usr/local/"_s + installed } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebViewPlugin::defaultFolders(c.applicationDir), c.folders) << c.applicationDir.toStdString();
}

// The chat's HTML artifact card shows its page on screen, the web views loaded as the app loads
// them (the shared GL context made late, by the plugin).
TEST(HtmlPreviewUnderX, TheArtifactCardShowsThePage)
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        GTEST_SKIP() << "runs under a virtual X server (VantrelWebViewPluginTests.HtmlPreviewUnderX)";
    const WebViewPlugin plugin({ QStringLiteral(VANTREL_WEBVIEW_PLUGIN_DIR) });
    expectArtifactCardShowsThePage(plugin.htmlPreviews());
}
