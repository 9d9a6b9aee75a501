// The chat panel's decisions without widgets: display text and raw errors, reply formatting,
// code-block split, composer rules, row-action targets, the time label, placement and the
// shared thinking level.
#include "Vantrel/ChatPanel/PanelChatLogic.h"
#include "Vantrel/Platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace PanelChatLogicTests {

using namespace vantrel;
using namespace vantrel::PanelChatLogic;
using chat::VantrelChatMessage;
using chat::VantrelChatMessageContent;

namespace {

VantrelChatMessage message(const QString &role, const QStringList &texts)
{
    VantrelChatMessage m;
    m.role = role;
    for (const QString &text : texts)
        m.content.append(VantrelChatMessageContent::textPart(text));
    return m;
}

VantrelChatMessageContent imagePart(std::optional<QString> type, std::optional<QString> mime, QString base64)
{
    VantrelChatMessageContent part;
    part.type = std::move(type);
    part.mimeType = std::move(mime);
    part.content = protocol::AnyCodable(std::move(base64));
    return part;
}

} // namespace

TEST(PanelChatLogic, DisplayTextJoinsPartsAndReplacesOnlyRawErrorReplies)
{
    EXPECT_EQ(displayText(message(QStringLiteral("assistant"), { QStringLiteral("Hel"), QStringLiteral("lo") })),
        QStringLiteral("Hello"));
    EXPECT_EQ(displayText(message(QStringLiteral("assistant"), {})), QStringLiteral("\u2026"));
    EXPECT_EQ(displayText(message(QStringLiteral("user"), {})), QString());
    EXPECT_TRUE(isTypingIndicator(message(QStringLiteral("assistant"), {})));
    EXPECT_FALSE(isTypingIndicator(message(QStringLiteral("user"), {})));

    const struct
    {
        QString text;
        bool error;
    } cases[] = {
        { QStringLiteral("  {\"error\": \"rate limited\"}"), true },
        { QStringLiteral("[RATE_LIMIT] slow down"), true },
        { QStringLiteral("[rate] slow down"), false },
        { QStringLiteral("[Rate_Limit] x"), false },
        { QStringLiteral("[42] x"), false },
        { QStringLiteral("{\"ok\": true}"), false },
        { QStringLiteral("The word \"error\" alone"), false },
    };
    for (const auto &c : cases) {
        const auto reply = message(QStringLiteral("assistant"), { c.text });
        EXPECT_EQ(isJSONError(reply), c.error) << c.text.toStdString();
        EXPECT_EQ(displayText(reply), c.error ? errorReplacement : c.text) << c.text.toStdString();
    }
    // The user's own text is shown, copied and read as written, whatever it holds.
    const auto own = message(QStringLiteral("user"), { QStringLiteral("{\"error\": \"mine\"}") });
    EXPECT_FALSE(isJSONError(own));
    EXPECT_EQ(displayText(own), QStringLiteral("{\"error\": \"mine\"}"));
    // "User" with a capital is a reply.
    EXPECT_FALSE(isUserMessage(message(QStringLiteral("User"), { QStringLiteral("x") })));
}

TEST(PanelChatLogic, ImageContentsNeedATypeAndDecodeStrictly)
{
    VantrelChatMessage m = message(QStringLiteral("assistant"), { QStringLiteral("see") });
    m.content.append(imagePart(std::nullopt, QStringLiteral("image/png"), QStringLiteral("aGk=")));
    m.content.append(imagePart(QStringLiteral("image"), std::nullopt, QStringLiteral("aGk=")));
    m.content.append(imagePart(QStringLiteral("file"), QStringLiteral("image/jpeg"), QStringLiteral("not base64!")));
    const auto images = imageContents(m);
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(imageData(images[0]), QByteArray("hi"));
    EXPECT_FALSE(imageData(images[1]).has_value());
}

TEST(PanelChatLogic, TimeLabelReadsMilliseconds)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QTimeZone utc = QTimeZone::utc();
    // The locale's short time: "h:mm AM/PM" in English (the space may be a narrow one).
    const QString midnight = timeLabel(0, english, utc);
    EXPECT_TRUE(midnight.startsWith(QStringLiteral("12:00")) && midnight.endsWith(QStringLiteral("AM")))
        << midnight.toStdString();
    // 2026-12-14 21:05 UTC in milliseconds, not seconds.
    const QString evening = timeLabel(1797282300000.0, english, utc);
    EXPECT_TRUE(evening.startsWith(QStringLiteral("9:05")) && evening.endsWith(QStringLiteral("PM")))
        << evening.toStdString();
    EXPECT_EQ(timeLabel(1797282300000.0, QLocale(QLocale::German, QLocale::Germany), utc), QStringLiteral("21:05"));
}

TEST(PanelChatLogic, SplitCodeBlocks)
{
    using P = TextPart;
    const struct
    {
        QString text;
        QList<TextPart> parts;
    } cases[] = {
        { QStringLiteral("intro\n```swift\nlet x = 1\n```\noutro"),
            { P { QStringLiteral("intro"), false, {} },
                P { QStringLiteral("let x = 1"), true, QStringLiteral("swift") },
                P { QStringLiteral("outro"), false, {} } } },
        { QStringLiteral("```\nonly\n"), { P { QStringLiteral("only"), true, {} } } },
        { QStringLiteral("```\n```"), { P { QString(), true, {} } } },
        { QStringLiteral("``` \t py \t\n\n\n    indented\n```"),
            { P { QStringLiteral("    indented"), true, QStringLiteral("py") } } },
        { QStringLiteral("```objective c++\nx\n```"),
            { P { QStringLiteral("x"), true, QStringLiteral("objective c++") } } },
        { QStringLiteral("```\na\n```trailing dropped\nb"),
            { P { QStringLiteral("a"), true, {} }, P { QStringLiteral("b"), false, {} } } },
        { QStringLiteral("say ``` here"), { P { QStringLiteral("say ``` here"), false, {} } } },
        { QStringLiteral("  ```\nindented fence"), { P { QStringLiteral("  ```\nindented fence"), false, {} } } },
        { QString(), {} },
    };
    for (const auto &c : cases)
        EXPECT_EQ(splitCodeBlocks(c.text), c.parts) << c.text.toStdString();
    EXPECT_EQ(contentKind(QStringLiteral("say ``` here")), ContentKind::codeBlocks);
    EXPECT_EQ(contentKind(QStringLiteral("a [link](https://x.org)")), ContentKind::linkedText);
    EXPECT_EQ(contentKind(QStringLiteral("[brackets] only")), ContentKind::plainText);
}

TEST(PanelChatLogic, InlineMarkdownOverEscapedText)
{
    const auto body = [](const QString &text) {
        QString html = inlineMarkdownHtml(text);
        const QString open = QStringLiteral("<div style=\"white-space:pre-wrap\">");
        EXPECT_TRUE(html.startsWith(open));
        return html.mid(open.size(), html.size() - open.size() - 6);
    };
    EXPECT_EQ(body(QStringLiteral("Some **bold** and *em* and _em_ and `a<b>`")),
        QStringLiteral("Some <b>bold</b> and <i>em</i> and <i>em</i> and <code>a&lt;b&gt;</code>"));
    // A line that starts with "**" is closed with "**" before formatting.
    EXPECT_EQ(body(QStringLiteral("**bold** start")), QStringLiteral("<b>bold</b> start**"));
    EXPECT_EQ(body(QStringLiteral("<script>alert(1)</script> & \"q\"")),
        QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;q&quot;"));
    // Headings become bold lines; block syntax stays literal; line breaks survive.
    EXPECT_EQ(body(QStringLiteral("## Title\n- item\n> quote")), QStringLiteral("<b>Title</b>\n- item\n&gt; quote"));
    EXPECT_EQ(rewriteHeadings(QStringLiteral("**already")), QStringLiteral("**already**"));
    // Links: only http, https and mailto; the label is formatted, the target escaped.
    EXPECT_EQ(body(QStringLiteral("[the *docs*](https://example.org/a?b=1&c=2)")),
        QStringLiteral("<a href=\"https://example.org/a?b=1&amp;c=2\">the <i>docs</i></a>"));
    EXPECT_EQ(body(QStringLiteral("[x](javascript:alert(1))")), QStringLiteral("[x](javascript:alert(1))"));
    EXPECT_EQ(body(QStringLiteral("[x](file:///etc/passwd)")), QStringLiteral("[x](file:///etc/passwd)"));
    EXPECT_TRUE(
        body(QStringLiteral("[mail](mailto:a@b.org)")).startsWith(QStringLiteral("<a href=\"mailto:a@b.org\"")));
    EXPECT_TRUE(inlineMarkdownHtml(QStringLiteral("[a](https://x.org)"), QStringLiteral("#ff0000"))
                    .contains(QStringLiteral("style=\"color:#ff0000\"")));
    // Unmatched markers and snake_case stay as they are.
    EXPECT_EQ(body(QStringLiteral("2 * 3 and snake_case_name and **open")),
        QStringLiteral("2 * 3 and snake_case_name and **open"));
    EXPECT_EQ(body(QStringLiteral("\\*not em\\*")), QStringLiteral("*not em*"));
    EXPECT_FALSE(isAllowedLinkTarget(QStringLiteral("vantrel://x")));
    EXPECT_TRUE(isAllowedLinkTarget(QStringLiteral("http://example.org")));
}

TEST(PanelChatLogic, RowActionTargets)
{
    VantrelChatMessage first = message(QStringLiteral("user"), { QStringLiteral("first question") });
    VantrelChatMessage reply1 = message(QStringLiteral("assistant"), { QStringLiteral("a1") });
    VantrelChatMessage imageOnly = message(QStringLiteral("user"), {});
    imageOnly.content.append(imagePart(QStringLiteral("image"), {}, QStringLiteral("aGk=")));
    VantrelChatMessage emptyText = message(QStringLiteral("user"), { QString() });
    VantrelChatMessage reply2 = message(QStringLiteral("assistant"), { QStringLiteral("a2") });
    const QList<VantrelChatMessage> list { first, reply1, imageOnly, emptyText, reply2 };
    EXPECT_EQ(regenerateText(list, reply2.id), QStringLiteral("first question"));
    EXPECT_FALSE(regenerateText(list, first.id).has_value());
    EXPECT_FALSE(regenerateText(list, QUuid::createUuid()).has_value());
    EXPECT_FALSE(regenerateText({ reply1, reply2 }, reply2.id).has_value());

    EXPECT_EQ(retryText(first), QStringLiteral("first question"));
    EXPECT_FALSE(retryText(reply1).has_value());
    EXPECT_FALSE(retryText(imageOnly).has_value());

    EXPECT_EQ(
        editText(message(QStringLiteral("user"), { QStringLiteral("a"), QStringLiteral("b") })), QStringLiteral("ab"));
    EXPECT_FALSE(savedEditText(QStringLiteral("  \n ")).has_value());
    EXPECT_EQ(savedEditText(QStringLiteral("  word\n")), QStringLiteral("word"));
}

TEST(PanelChatLogic, PlacementAndNewChatKey)
{
    EXPECT_EQ(centeredPanelFrame(QRect(0, 0, 1920, 1080)), QRect(740, 240, 440, 600));
    EXPECT_EQ(centeredPanelFrame(QRect(1920, 30, 1280, 994)), QRect(1920 + 640 - 220, 30 + 497 - 300, 440, 600));
    EXPECT_EQ(centeredPanelFrame(std::nullopt), QRect(0, 0, 440, 600));
    // A laptop at 125 % below a panel of 24 pixels (19 points): the panel keeps clear of its
    // strip, as short as the free area.
    EXPECT_EQ(centeredPanelFrame(QRect(0, 19, 1093, 595)), QRect(546 - 220, 19, 440, 595));
    EXPECT_EQ(newChatSessionKey(1700000000123), QStringLiteral("chat-1700000000123"));
}

TEST(PanelChatLogic, ThinkingLevelIsReadTrimmedAndLowerCased)
{
    UserDefaults defaults;
    EXPECT_FALSE(persistedThinkingLevel(defaults).has_value());
    defaults.setString(thinkingLevelDefaultsKey, QStringLiteral("  HIGH \n"));
    EXPECT_EQ(persistedThinkingLevel(defaults), QStringLiteral("high"));
    defaults.setString(thinkingLevelDefaultsKey, QStringLiteral("extreme"));
    EXPECT_FALSE(persistedThinkingLevel(defaults).has_value());
    persistThinkingLevel(defaults, QStringLiteral("low"));
    EXPECT_EQ(defaults.string(QStringLiteral("vantrel.webchat.thinkingLevel")), QStringLiteral("low"));
}

} // namespace PanelChatLogicTests
