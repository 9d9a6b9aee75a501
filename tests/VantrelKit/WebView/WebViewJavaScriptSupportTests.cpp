#include "VantrelKit/Platform/FakeJavaScriptEvaluator.h"
#include "VantrelKit/WebView/WebViewJavaScriptSupport.h"

#include "TestSupport.h"

#include <QJSEngine>

#include "../QStringPrinter.h"

#include <gtest/gtest.h>

using namespace vantrel;
namespace W = WebViewJavaScriptSupport;

namespace {
QString scriptText(const char *text)
{
    return QString::fromUtf8(text);
}

// Runs a wrapped script in a real JavaScript engine and converts the value as the web
// engine does (objects to maps), so the wrapper's text is tested, not just its shape.
QVariant runInEngine(const QString &script)
{
    QJSEngine engine;
    const QJSValue value = engine.evaluate(script);
    return value.isUndefined() ? QVariant() : value.toVariant();
}

struct EngineEvaluator : JavaScriptEvaluator
{
    void evaluate(const QString &script, std::function<void(const QVariant &)> done) override
    {
        scripts.append(script);
        done(runInEngine(script));
    }
    QStringList scripts;
};
} // namespace

TEST(WebViewJavaScriptSupport, JsValue)
{
    const std::pair<std::optional<QString>, QString> cases[] = {
        { std::nullopt, scriptText("null") },
        { scriptText("He said \"hi\""), scriptText("\"He said \\\"hi\\\"\"") },
        { QString(), scriptText("\"\"") },
        { scriptText("a\nb"), scriptText("\"a\\nb\"") },
        { scriptText("back\\slash"), scriptText("\"back\\\\slash\"") },
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(W::jsValue(value), expected);
    // Whatever the text, the literal reads back as exactly that text.
    for (const QString &text : { scriptText("He said \"hi\""), scriptText("x\u2028y\u2029z"),
             scriptText("'); alert(1); ('"), scriptText("\U0001F600") }) {
        QJSEngine engine;
        EXPECT_EQ(engine.evaluate(W::jsValue(text)).toString(), text);
    }
}

TEST(WebViewJavaScriptSupport, DebugStatusScriptPieces)
{
    const QString script = W::debugStatusScript(true, scriptText("T\"1"), std::nullopt);
    EXPECT_EQ(script,
        scriptText(
            "(() => {\n  try {\n    const api = globalThis.__vantrel;\n    if (!api) return;\n"
            "    if (typeof api.setDebugStatusEnabled === 'function') {\n      api.setDebugStatusEnabled(true);\n"
            "    }\n    if (!true) return;\n    if (typeof api.setStatus === 'function') {\n"
            "      api.setStatus(\"T\\\"1\", null);\n    }\n  } catch (_) {}\n})()"));
}

TEST(WebViewJavaScriptSupport, DebugStatusBehaviourInAnEngine)
{
    const QString setup = scriptText(
        "var globalThis = this; var calls = []; globalThis.__vantrel = { setDebugStatusEnabled: function (b) { "
        "calls.push('enabled:' + b); }, setStatus: function (t, s) { calls.push('status:' + t + "
        "'/' + s); } };\n");
    struct Case
    {
        bool enabled;
        const char *calls;
    };
    for (const Case c : { Case { false, "enabled:false" }, Case { true, "enabled:true,status:Gateway/null" } }) {
        QJSEngine engine;
        engine.evaluate(setup);
        engine.evaluate(W::debugStatusScript(c.enabled, scriptText("Gateway"), std::nullopt));
        EXPECT_EQ(engine.evaluate(scriptText("calls.join(',')")).toString(), scriptText(c.calls));
    }
    // No page object, or a throwing setStatus, leaves no error behind.
    QJSEngine bare;
    EXPECT_FALSE(bare.evaluate(W::debugStatusScript(true, scriptText("t"), scriptText("s"))).isError());
    QJSEngine throwing;
    throwing.evaluate(scriptText(
        "var globalThis = this; globalThis.__vantrel = { setStatus: function () { throw new Error('x'); } };"));
    EXPECT_FALSE(throwing.evaluate(W::debugStatusScript(true, scriptText("t"), scriptText("s"))).isError());
}

TEST(WebViewJavaScriptSupport, EvaluateToStringResults)
{
    EngineEvaluator page;
    const std::pair<const char *, const char *> cases[] = {
        { "undefined", "" },
        { "42", "42" },
        { "1.5", "1.5" },
        { "'text'", "text" },
        { "true", "1" },
        { "false", "0" },
        { "null", "null" },
        { "var a = 2; a * 3", "6" },
        { "[1,'b']", "[1,\"b\"]" },
        { "({k: 'v'})", "{\"k\":\"v\"}" },
    };
    for (const auto &[script, expected] : cases) {
        const auto result = test::runTask(W::evaluateToString(page, scriptText(script)));
        ASSERT_TRUE(result) << script;
        EXPECT_EQ(*result, scriptText(expected)) << script;
    }
}

TEST(WebViewJavaScriptSupport, ThrownExceptionsBecomeErrors)
{
    EngineEvaluator page;
    for (const char *script :
        { "throw new Error('boom')", "undefinedName.field", "throw 'plain'", "syntax error here" }) {
        try {
            test::runTask(W::evaluateToString(page, scriptText(script)));
            ADD_FAILURE() << "no error for " << script;
        } catch (const WebViewScriptError &e) {
            EXPECT_FALSE(e.message().isEmpty()) << script;
        }
    }
    try {
        test::runTask(W::evaluateToString(page, scriptText("throw new Error('boom')")));
    } catch (const WebViewScriptError &e) {
        EXPECT_EQ(e.message(), scriptText("boom"));
    }
}

TEST(WebViewJavaScriptSupport, OneCompletionAndLostPages)
{
    FakeJavaScriptEvaluator page;
    std::optional<QString> result;
    auto task = [&]() -> QCoro::Task<void> { result = co_await W::evaluateToString(page, scriptText("x")); };
    auto running = task();
    ASSERT_EQ(page.pendingCount(), 1);
    EXPECT_TRUE(page.scripts().first().contains(scriptText("(0, eval)(\"x\")")));
    page.complete(QVariantMap {
        { scriptText("ok"), true }, { scriptText("undefined"), false }, { scriptText("value"), scriptText("first") } });
    EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, scriptText("first"));

    // A page that never answers (it was destroyed) ends the call with an error.
    auto lost = std::make_unique<FakeJavaScriptEvaluator>();
    bool failed = false;
    auto waiting = [&]() -> QCoro::Task<void> {
        try {
            co_await W::evaluateToString(*lost, scriptText("x"));
        } catch (const WebViewScriptError &) {
            failed = true;
        }
    };
    auto pending = waiting();
    lost.reset();
    EXPECT_TRUE(test::waitUntil([&] { return failed; }));
}
