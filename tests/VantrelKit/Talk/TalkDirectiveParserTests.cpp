#include "VantrelKit/Talk/TalkDirectiveParser.h"

#include "../QStringPrinter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace TalkDirectiveParserTests {

using namespace vantrel;

namespace {
QString u(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

TEST(TalkDirectiveParser, StripsDirectiveAndOneBlankLine)
{
    const auto r = TalkDirectiveParser::parse(u("{\"voice\":\"abc\",\"once\":true}\n\nHello there"));
    ASSERT_TRUE(r.directive);
    EXPECT_EQ(r.directive->voiceId, u("abc"));
    EXPECT_EQ(r.directive->once, true);
    EXPECT_EQ(r.stripped, u("Hello there"));
    EXPECT_TRUE(r.unknownKeys.isEmpty());
}

TEST(TalkDirectiveParser, StrippedTextTable)
{
    struct Case
    {
        const char *input;
        bool directive;
        const char *stripped;
    };
    const Case cases[] = {
        { "{\"voice\":\"a\"}\n\n\n\nword", true, "\n\nword" },
        { "\n  \n  {\"voice\":\"a\"}  \nword", true, "word" },
        { "{\"voice\":\"a\"}", true, "" },
        { "hello\n{\"voice\":\"a\"}", false, "hello\n{\"voice\":\"a\"}" },
        { "{}\nhi", false, "{}\nhi" },
        { "{\"voice\":\"   \"}\nhi", false, "{\"voice\":\"   \"}\nhi" },
        { "{\"foo\":1}\nhi", false, "{\"foo\":1}\nhi" },
        { "[1,2]\nhi", false, "[1,2]\nhi" },
        { "{not json}\nhi", false, "{not json}\nhi" },
        { "", false, "" },
        { "  \n ", false, "  \n " },
        { "{\"voice\":\"a\"}\r\nline1\r\nline2", true, "line1\nline2" },
        { "plain\r\ntext", false, "plain\r\ntext" },
        { "{\"voice\":\"a\"}\n  \nx\n", true, "x\n" },
    };
    for (const auto &c : cases) {
        const auto r = TalkDirectiveParser::parse(u(c.input));
        EXPECT_EQ(bool(r.directive), c.directive) << c.input;
        EXPECT_EQ(r.stripped, u(c.stripped)) << c.input;
        if (!c.directive) {
            EXPECT_TRUE(r.unknownKeys.isEmpty()) << c.input;
        }
    }
}

TEST(TalkDirectiveParser, UnknownKeysSortedAsWritten)
{
    const auto r = TalkDirectiveParser::parse(u("{\"voice\":\"v\",\"foo\":1,\"Bar\":2,\"VOICEID\":\"x\"}\nhi"));
    EXPECT_EQ(r.unknownKeys, QStringList({ u("Bar"), u("foo") }));
    EXPECT_EQ(r.directive->voiceId, u("v"));

    const auto capital = TalkDirectiveParser::parse(u("{\"Voice\":\"x\",\"once\":false}"));
    ASSERT_TRUE(capital.directive);
    TalkDirective onlyOnce;
    onlyOnce.once = false;
    EXPECT_EQ(*capital.directive, onlyOnce);
    EXPECT_TRUE(capital.unknownKeys.isEmpty());
}

TEST(TalkDirectiveParser, ValueRules)
{
    struct Case
    {
        const char *json;
        TalkDirective expected;
    };
    auto with = [](auto setter) {
        TalkDirective d;
        setter(d);
        return d;
    };
    const Case cases[] = {
        { R"({"voice":"","voice_id":" id2 "})", with([](auto &d) { d.voiceId = u("id2"); }) },
        { R"({"speaker_boost":"YES"})", with([](auto &d) { d.speakerBoost = true; }) },
        { R"({"no_speaker_boost":true})", with([](auto &d) { d.speakerBoost = false; }) },
        { R"({"speakerBoost":false,"no_speaker_boost":false})", with([](auto &d) { d.speakerBoost = false; }) },
        { R"({"rate":"150"})", with([](auto &d) { d.rateWPM = 150; }) },
        { R"({"rate":" 150","seed":1})", with([](auto &d) { d.seed = 1; }) },
        { R"({"rate":"150.0","seed":1})", with([](auto &d) { d.seed = 1; }) },
        { R"({"rate":"x","wpm":"-20"})", with([](auto &d) { d.rateWPM = -20; }) },
        { R"({"latency":2.9})", with([](auto &d) { d.latencyTier = 2; }) },
        { R"({"latency":-2.9})", with([](auto &d) { d.latencyTier = -2; }) },
        { R"({"latency":1e30,"seed":1})", with([](auto &d) { d.seed = 1; }) },
        { R"({"speed":"1.2"})", with([](auto &d) { d.speed = 1.2; }) },
        { R"({"speed":"1e-1"})", with([](auto &d) { d.speed = 0.1; }) },
        { R"({"speed":"fast","seed":1})", with([](auto &d) { d.seed = 1; }) },
        { R"({"speed":" 1.2","seed":1})", with([](auto &d) { d.seed = 1; }) },
        { R"({"stability":7})", with([](auto &d) { d.stability = 7.0; }) },
        { R"({"similarity_boost":0.5,"style":"0.25"})", with([](auto &d) {
             d.similarity = 0.5;
             d.style = 0.25;
         }) },
        { R"({"once":"maybe","seed":1})", with([](auto &d) { d.seed = 1; }) },
        { R"({"once":"  No "})", with([](auto &d) { d.once = false; }) },
        { R"({"model_id":"m","lang":"de","format":"mp3","normalize":"auto"})", with([](auto &d) {
             d.modelId = u("m");
             d.language = u("de");
             d.outputFormat = u("mp3");
             d.normalize = u("auto");
         }) },
        { R"({"voice":null,"voiceId":["x"],"seed":"+9"})", with([](auto &d) { d.seed = 9; }) },
    };
    for (const auto &c : cases) {
        const auto r = TalkDirectiveParser::parse(u(c.json));
        ASSERT_TRUE(r.directive) << c.json;
        EXPECT_EQ(*r.directive, c.expected) << c.json;
    }
}

// The app runs under the user's locale: a comma for the decimal point (both), a dotless lower-case
// I (Turkish). Numbers are C literals and key names match in every one of them.
TEST(TalkDirectiveParser, ReadsNumbersAndNamesAlikeUnderEveryLocale)
{
    for (const char *name : { "tr_TR.UTF-8", "de_DE.UTF-8" }) {
        const test::UserLocale locale(name);
        ASSERT_TRUE(locale.active()) << name << " is not generated here (scripts/install-deps.sh)";
        const auto r
            = TalkDirectiveParser::parse(u("{\"speed\":\"1.2\",\"stability\":\"+0x1p-1\",\"similarity\":\"1,5\","
                                           "\"style\":\"2.5e-1\",\"VOICE_ID\":\"v\",\"LATENCY_TIER\":1}\nHi"));
        ASSERT_TRUE(r.directive) << name;
        TalkDirective expected;
        expected.speed = 1.2;
        expected.stability = 0.5;
        expected.style = 0.25;
        EXPECT_EQ(*r.directive, expected) << name;
        EXPECT_EQ(r.stripped, u("Hi")) << name;
        // Upper-case keys are known names (though they set nothing), dotted I or not.
        EXPECT_TRUE(r.unknownKeys.isEmpty()) << name << ": " << r.unknownKeys.join(u',').toStdString();
    }
}

} // namespace TalkDirectiveParserTests
