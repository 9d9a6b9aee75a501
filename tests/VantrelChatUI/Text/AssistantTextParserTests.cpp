#include "VantrelChatUI/AssistantTextParser.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace vantrel::chat;

namespace {
QString render(const QList<AssistantTextSegment> &segments)
{
    QStringList out;
    for (const auto &s : segments)
        out.append(
            (s.kind == AssistantTextSegment::Kind::thinking ? QStringLiteral("T:") : QStringLiteral("R:")) + s.text);
    return out.join(QLatin1Char('|'));
}
} // namespace

TEST(AssistantTextParser, SegmentsTable)
{
    struct Case
    {
        const char *input;
        const char *all;
        const char *responseOnly;
    };
    const Case cases[] = {
        { "", "", "" },
        { "  \n ", "", "" },
        { "a < b and c > d", "R:a < b and c > d", "R:a < b and c > d" },
        { "<think>plan</think>answer", "T:plan|R:answer", "R:answer" },
        { "intro <think>plan</think> answer", "R:intro|T:plan|R:answer", "R:intro|R:answer" },
        { "<think>unfinished", "T:unfinished", "" },
        { "<think>", "", "" },
        { "<think>\n\n</think>", "", "" },
        { "<final>the answer</final>", "R:the answer", "R:the answer" },
        { "<THINK>plan</Think>answer", "T:plan|R:answer", "R:answer" },
        { "<think/>hello", "R:hello", "R:hello" },
        { "<think class=\"x\" / >hello", "R:hello", "R:hello" },
        { "hello <think no close", "R:hello", "R:hello" },
        { "<thinking>text</thinking>", "R:<thinking>text</thinking>", "R:<thinking>text</thinking>" },
        { "<th\u00EFnk>plan</think>ok", "T:plan|R:ok", "R:ok" },
    };
    for (const Case &c : cases) {
        const QString input = QString::fromUtf8(c.input);
        EXPECT_EQ(render(AssistantTextParser::segments(input, true)), QString::fromUtf8(c.all)) << c.input;
        EXPECT_EQ(render(AssistantTextParser::segments(input, false)), QString::fromUtf8(c.responseOnly)) << c.input;
    }
    const auto a = AssistantTextParser::segments(QStringLiteral("x"), true);
    const auto b = AssistantTextParser::segments(QStringLiteral("x"), true);
    EXPECT_NE(a[0].id, b[0].id);
}

// Markup where a single-pass scan could part ways with searching for each tag kind on its own;
// the expected results were taken from that per-kind search.
TEST(AssistantTextParser, TrickyMarkupTable)
{
    struct Case
    {
        const char *input;
        const char *all;
        const char *responseOnly;
    };
    const Case cases[] = {
        { "<think>a<think>b</think>c", "T:a|T:b|R:c", "R:c" },
        { "<think>a</think/>b", "T:a</think/>b", "" },
        { "<think>a</think />b", "T:a|T:b", "" },
        { "<think>a</final>b", "T:a|R:b", "R:b" },
        { "<think>a<final>b</final><think>c", "T:a|R:b|T:c", "R:b" },
        { "<final/>a<think>b", "R:a|T:b", "R:a" },
        { "<final x='1'>ans</final>after", "R:ans|R:after", "R:ans|R:after" },
        { "<think\n>plan</think\t>ok", "T:plan|R:ok", "R:ok" },
        { "<think attr=\"a>b\">plan</think>ok", "T:b\">plan|R:ok", "R:ok" },
        { "<think/ x>plan", "T:plan", "" },
        { "<think x=1/>hello", "R:hello", "R:hello" },
        { "a <think>plan<final no close", "R:a|T:plan", "R:a" },
        { "<think>x</think  ", "T:x", "" },
        { "x<think", "R:x", "R:x" },
        { "<<think>>x", "R:<|T:>x", "R:<" },
        { "</think>x", "R:x", "R:x" },
        { "<thinking>x</think>y", "R:<thinking>x|R:y", "R:<thinking>x|R:y" },
        { "<", "R:<", "R:<" },
        { "x<", "R:x<", "R:x<" },
        { "< think>x", "R:< think>x", "R:< think>x" },
        { "3 < 4 <think>p</think> 5 > 2", "R:3 < 4|T:p|R:5 > 2", "R:3 < 4|R:5 > 2" },
        { "<final>a</final\n>b<think>c", "R:a|R:b|T:c", "R:a|R:b" },
        { "<Th\u00CDnK>plan</t\u0124iNk>ok", "T:plan|R:ok", "R:ok" },
        { "<F\u0130NAL>a</final>b", "R:a|R:b", "R:a|R:b" },
        { "<think>  \u00A0plan\u2003 </think>ok", "T:plan|R:ok", "R:ok" },
        { "\U0001F600<think>\U0001F600</think>\U0001F600", "R:\U0001F600|T:\U0001F600|R:\U0001F600",
            "R:\U0001F600|R:\U0001F600" },
        { "<\U0001F600think>x", "R:<\U0001F600think>x", "R:<\U0001F600think>x" },
    };
    for (const Case &c : cases) {
        const QString input = QString::fromUtf8(c.input);
        EXPECT_EQ(render(AssistantTextParser::segments(input, true)), QString::fromUtf8(c.all)) << c.input;
        EXPECT_EQ(render(AssistantTextParser::segments(input, false)), QString::fromUtf8(c.responseOnly)) << c.input;
    }
}

TEST(AssistantTextParser, SegmentIdsAreDistinct)
{
    const auto segments = AssistantTextParser::segments(QStringLiteral("a<think>b</think>c<think>d</think>e"), true);
    ASSERT_EQ(segments.size(), 5);
    QSet<QUuid> ids;
    for (const auto &segment : segments)
        ids.insert(segment.id);
    EXPECT_EQ(ids.size(), 5);
}

TEST(AssistantTextParser, ResponseTextHidesThinking)
{
    const struct
    {
        const char *text;
        const char *shown;
    } cases[] = {
        { "plain  text  ", "plain  text  " }, // no tags: unchanged, spacing and all
        { "a < b and <b>bold</b>", "a < b and <b>bold</b>" },
        { "<think>plan</think>Answer", "Answer" },
        { "One<think>aside</think>Two", "One\n\nTwo" },
        { "<final>Only this</final>", "Only this" },
        { "<think>still thinking", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(AssistantTextParser::responseText(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
}
