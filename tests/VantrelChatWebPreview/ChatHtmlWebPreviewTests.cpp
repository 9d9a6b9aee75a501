// The HTML artifact preview runs agent-written pages: nothing leaves the page (a loopback
// server stands for the network), nothing navigates it after the first load, links open
// outside only on a click, and no window is opened. A reader meets the page only while its
// view shows.
#include "Vantrel/Chat/Widgets/WebPreview/ChatHtmlWebPreview.h"

#include "HtmlArtifactOnScreen.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::waitUntil;

namespace {

// The engine must be told before the application object exists; tests run as root in CI,
// where Chromium's sandbox cannot start.
const bool engineEnvironment = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    return true;
}();

struct Loaded
{
    explicit Loaded(const QString &html)
    {
        preview = std::make_unique<ChatHtmlWebPreview>(html, [this](const QUrl &url) {
            opened.append(url);
            return true;
        });
        QObject::connect(preview->htmlPage(), &QWebEnginePage::loadFinished, preview.get(), [this](bool) { ++loads; });
        preview->resize(400, 300);
        preview->show();
    }
    QVariant run(const QString &script)
    {
        QVariant result;
        bool done = false;
        preview->htmlPage()->runJavaScript(script, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        waitUntil([&] { return done; }, 20000);
        return result;
    }
    std::unique_ptr<ChatHtmlWebPreview> preview;
    QList<QUrl> opened;
    int loads = 0;
};

} // namespace

TEST(ChatHtmlWebPreview, OnlyPageMadeSchemesLoad)
{
    EXPECT_TRUE(ChatHtmlRequestInterceptor::allows(QUrl(QStringLiteral("data:text/plain,x"))));
    EXPECT_TRUE(ChatHtmlRequestInterceptor::allows(QUrl(QStringLiteral("about:blank"))));
    EXPECT_FALSE(ChatHtmlRequestInterceptor::allows(QUrl(QStringLiteral("http://127.0.0.1/x"))));
    EXPECT_FALSE(ChatHtmlRequestInterceptor::allows(QUrl(QStringLiteral("file:///etc/passwd"))));
}

TEST(ChatHtmlWebPreview, ThePageReachesNoNetworkAndCannotNavigate)
{
    ASSERT_TRUE(engineEnvironment);
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++connections;
            socket->close();
        }
    });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    Loaded page(QStringLiteral("<html><body><div id='t'>hello</div><img src='%1/img.png'>"
                               "<a id='l' href='https://example.com/report'>report</a>"
                               "<script>fetch('%1/fetch').catch(function(){});</script></body></html>")
                    .arg(base));
    ASSERT_TRUE(waitUntil([&] { return page.loads >= 1; }, 30000));
    EXPECT_EQ(page.run(QStringLiteral("document.getElementById('t').textContent")).toString(), QStringLiteral("hello"));
    // Scripts cannot move the page elsewhere, nor open windows.
    page.run(QStringLiteral("window.location.href = '%1/away'; 1").arg(base));
    page.run(QStringLiteral("window.open('%1/popup') === null").arg(base));
    // A link followed by a script opens nothing; one the user clicks opens outside, the page stays.
    page.run(QStringLiteral("document.getElementById('l').click(); 1"));
    EXPECT_TRUE(page.opened.isEmpty());
    const QVariantList box
        = page.run(QStringLiteral("(function(){var r=document.getElementById('l')"
                                  ".getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];})()"))
              .toList();
    ASSERT_EQ(box.size(), 2);
    QWidget *surface = page.preview->focusProxy();
    ASSERT_TRUE(surface);
    const QPoint at(int(box[0].toDouble()), int(box[1].toDouble()));
    QTest::mousePress(surface, Qt::LeftButton, {}, at);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitUntil([&] { return !page.opened.isEmpty(); }, 10000));
    EXPECT_EQ(page.opened.last(), QUrl(QStringLiteral("https://example.com/report")))
        << page.opened.first().toString().toStdString();
    EXPECT_EQ(page.opened.size(), 1);
    EXPECT_EQ(page.run(QStringLiteral("document.getElementById('t').textContent")).toString(), QStringLiteral("hello"));
    EXPECT_EQ(connections, 0);
    EXPECT_GE(page.preview->interceptor()->blockedCount(), 1);
    EXPECT_TRUE(page.preview->page()->profile()->isOffTheRecord());
}

namespace {

// The nodes under a node that call themselves shown (what AT-SPI reads as SHOWING).
QStringList showingUnder(QAccessibleInterface *node, int depth = 0)
{
    QStringList showing;
    if (!node || depth > 32)
        return showing;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface *child = node->child(i);
        if (!child)
            continue;
        const QAccessible::State state = child->state();
        if (!state.invisible && !state.offscreen)
            showing << QStringLiteral("role %1 \"%2\"").arg(int(child->role())).arg(child->text(QAccessible::Name));
        showing << showingUnder(child, depth + 1);
    }
    return showing;
}

QAccessibleInterface *documentOf(QWidget *view)
{
    QAccessibleInterface *own = QAccessible::queryAccessibleInterface(view);
    QAccessibleInterface *page = own && own->childCount() > 0 ? own->child(0) : nullptr;
    return page && page->role() == QAccessible::WebDocument ? page : nullptr;
}

} // namespace

// The engine's document answers "shown" from the page alone; under a row scrolled away, a view
// hidden or a hidden window a reader must not meet it, and meets it again once it shows.
TEST(ChatHtmlWebPreview, AReaderMeetsThePageOnlyWhileItsViewShows)
{
    ASSERT_TRUE(engineEnvironment);
    // As when a screen reader is on: the engine builds the page's tree only then.
    const bool wasActive = QAccessible::isActive();
    QAccessible::setActive(true);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *row = new QWidget(&window);
    layout->addWidget(row);
    auto *preview = new ChatHtmlWebPreview(
        QStringLiteral("<html><body><h1>Säntis</h1><p>Distance: 14 km</p></body></html>"),
        [](const QUrl &) { return true; }, row);
    (new QVBoxLayout(row))->addWidget(preview);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return documentOf(preview) != nullptr; }, 30000));
    const struct
    {
        const char *what;
        QWidget *hidden;
    } cases[] = { { "its row hidden", row }, { "itself hidden", preview }, { "its window hidden", &window } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.hidden->hide();
        EXPECT_EQ(documentOf(preview), nullptr);
        EXPECT_EQ(showingUnder(QAccessible::queryAccessibleInterface(preview)), QStringList());
        c.hidden->show();
        EXPECT_TRUE(waitUntil([&] { return documentOf(preview) != nullptr; }, 10000));
        if (QAccessibleInterface *page = documentOf(preview)) {
            EXPECT_EQ(page->parent(), QAccessible::queryAccessibleInterface(preview));
        }
    }
    QAccessible::setActive(wasActive);
}

// The card's page on screen with the web engine linked in and the shared GL contexts asked for
// at start (as the screenshot tool does).
TEST(ChatHtmlWebPreviewUnderX, TheArtifactCardShowsThePage)
{
    ASSERT_TRUE(engineEnvironment);
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "runs under a virtual X server (VantrelChatWebPreviewTests.HtmlPreviewUnderX)";
    vantrel::test::expectArtifactCardShowsThePage(ChatHtmlWebPreview::factory());
}
