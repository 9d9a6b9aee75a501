#include "VantrelKit/WebEngine/WebEnginePageEvaluator.h"
#include "VantrelKit/WebView/WebViewJavaScriptSupport.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

using namespace vantrel;
namespace W = WebViewJavaScriptSupport;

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

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

std::unique_ptr<QWebEnginePage> loadedPage(const QString &html)
{
    auto page = std::make_unique<QWebEnginePage>();
    bool loaded = false;
    QObject::connect(page.get(), &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
    page->setHtml(html, QUrl(u("about:blank")));
    if (!test::waitUntil([&] { return loaded; }, 30000))
        return nullptr;
    return page;
}

} // namespace

TEST(WebEnginePageEvaluator, ResultsAndThrownErrorsFromARealPage)
{
    ASSERT_TRUE(engineEnvironment);
    auto page = loadedPage(u("<html><body><script>var answer = 42;</script></body></html>"));
    ASSERT_TRUE(page) << "page did not load";
    WebEnginePageEvaluator evaluator(page.get());

    const std::pair<const char *, const char *> cases[] = {
        { "undefined", "" },
        { "answer", "42" },
        { "'text'", "text" },
        { "true", "1" },
        { "[1,'b']", "[1,\"b\"]" },
    };
    for (const auto &[script, expected] : cases) {
        const auto result = test::runTask(W::evaluateToString(evaluator, u(script)), 30000);
        ASSERT_TRUE(result) << script;
        EXPECT_EQ(*result, u(expected)) << script;
    }
    try {
        test::runTask(W::evaluateToString(evaluator, u("throw new Error('boom')")), 30000);
        ADD_FAILURE() << "no error";
    } catch (const WebViewScriptError &e) {
        EXPECT_EQ(e.message(), u("boom"));
    }

    // The debug status reaches the page's object and stops when switched off.
    test::runTask(W::evaluateToString(evaluator,
                      u("var calls = []; globalThis.__vantrel = {"
                        " setDebugStatusEnabled: b => calls.push('e:' + b),"
                        " setStatus: (t, s) => calls.push(t + '/' + s) }; 0")),
        30000);
    W::applyDebugStatus(evaluator, true, u("Gateway"), std::nullopt);
    W::applyDebugStatus(evaluator, false, u("ignored"), u("x"));
    const auto calls = test::runTask(W::evaluateToString(evaluator, u("calls.join(',')")), 30000);
    EXPECT_EQ(calls, u("e:true,Gateway/null,e:false"));
}

TEST(WebEnginePageEvaluator, GonePageEndsTheCall)
{
    auto page = std::make_unique<QWebEnginePage>();
    WebEnginePageEvaluator evaluator(page.get());
    page.reset();
    try {
        test::runTask(W::evaluateToString(evaluator, u("1")), 5000);
        ADD_FAILURE() << "no error";
    } catch (const WebViewScriptError &) {
    }
}
