#include "VantrelChatUI/AssistantTextParser.h"

#include <gtest/gtest.h>

using namespace vantrel::chat;

namespace {
QString render(const QList<AssistantTextSegment> &segments)
{
    QStringList out;
    for (const auto &s : segments)
        out.append((s.kind == AssistantTextSegment::Kind::thinking ? QStringLiteral("T:") : QStringLiteral("R:")) + s.text);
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
        {"", "", ""},
        {"  \n ", "", ""},
        {"a < b and c > d", "R:a < b and c > d", "R:a < b and c > d"},
        {"<think>plan</think>answer", "T:plan|R:answer", "R:answer"},
        {"intro <think>plan</think> answer", "R:intro|T:plan|R:answer", "R:intro|R:answer"},
        {"<think>unfinished", "T:unfinished", ""},
        {"<think>", "", ""},
        {"<think>\n\n</think>", "", ""},
        {"<final>the answer</final>", "R:the answer", "R:the answer"},
        {"<THINK>plan</Think>answer", "T:plan|R:answer", "R:answer"},
        {"<think/>hello", "R:hello", "R:hello"},
        {"<think class=\"x\" / >hello", "R:hello", "R:hello"},
        {"hello <think no close", "R:hello", "R:hello"},
        {"<thinking>text</thinking>", "R:<thinking>text</thinking>", "R:<thinking>text</thinking>"},
        {"<th\u00EFnk>plan</think>ok", "T:plan|R:ok", "R:ok"},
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
