#include "VantrelChatUI/ChatMarkdownRenderer.h"

#include <QTextBlock>
#include <QTextFragment>

#include <gtest/gtest.h>

using namespace vantrel::chat;

namespace {
QStringList anchors(QTextDocument &document)
{
    QStringList out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor())
                out.append(it.fragment().charFormat().anchorHref());
        }
    }
    return out;
}

struct RecordingHandler : ChatDeepLinkHandler
{
    QList<QUrl> received;
    void handleDeepLink(const QUrl &url) override { received.append(url); }
};
} // namespace

TEST(ChatMarkdownRenderer, MailtoLinksArePlainInUserText)
{
    const QString text = QStringLiteral("write [me](mailto:a@b.c) or see [site](https://example.com)");
    auto user = ChatMarkdownRenderer::parse(text, ChatMarkdownContext::user);
    EXPECT_EQ(anchors(*user), QStringList { QStringLiteral("https://example.com") });
    EXPECT_TRUE(user->toPlainText().contains(QStringLiteral("me")));
    auto assistant = ChatMarkdownRenderer::parse(text, ChatMarkdownContext::assistant);
    EXPECT_EQ(
        anchors(*assistant), (QStringList { QStringLiteral("mailto:a@b.c"), QStringLiteral("https://example.com") }));
}

TEST(ChatMarkdownRenderer, RendersStylesAndImages)
{
    QFont font;
    font.setPointSizeF(20);
    ChatMarkdownRenderer renderer(QStringLiteral("[Telegram x] use `code` and <b>raw</b>"),
        ChatMarkdownContext::assistant, ChatMarkdownVariant::compact, font, Qt::black, Qt::blue);
    auto rendering = renderer.render();
    EXPECT_TRUE(rendering.images.isEmpty());
    const QString plain = rendering.document->toPlainText();
    EXPECT_FALSE(plain.contains(QStringLiteral("Telegram")));
    EXPECT_TRUE(plain.contains(QStringLiteral("<b>raw</b>"))); // raw HTML is text, not markup
    bool sawCode = false;
    for (QTextBlock block = rendering.document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const auto format = it.fragment().charFormat();
            if (it.fragment().text() == QStringLiteral("code")) {
                sawCode = true;
                EXPECT_NEAR(format.fontPointSize(), 20 * 0.85, 0.01);
            }
        }
    }
    EXPECT_TRUE(sawCode);
    EXPECT_DOUBLE_EQ(ChatMarkdownRenderer::inlineCodeScale(ChatMarkdownVariant::standard), 0.9);

    ChatMarkdownRenderer empty(QStringLiteral("[WebChat x] "), ChatMarkdownContext::user, ChatMarkdownVariant::standard,
        font, Qt::black, Qt::blue);
    EXPECT_TRUE(empty.render().document->toPlainText().isEmpty());
}

TEST(ChatMarkdownRenderer, DocumentNeverLoadsResources)
{
    auto document = ChatMarkdownRenderer::parse(
        QStringLiteral("![x][r]\n\n[r]: https://example.com/x.png"), ChatMarkdownContext::assistant);
    EXPECT_FALSE(
        document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("https://example.com/x.png"))).isValid());
    EXPECT_FALSE(
        document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/hostname"))).isValid());
}

TEST(ChatMarkdownRenderer, LinkPolicy)
{
    struct Case
    {
        const char *url;
        ChatMarkdownRenderer::LinkAction action;
    };
    using A = ChatMarkdownRenderer::LinkAction;
    const Case cases[] = {
        { "https://example.com/a", A::openExternally },
        { "HTTP://example.com", A::openExternally },
        { "mailto:a@b.c", A::openExternally },
        { "vantrel://agent?message=hi", A::deepLink },
        { "file:///etc/passwd", A::ignore },
        { "javascript:alert(1)", A::ignore },
        { "ftp://example.com", A::ignore },
        { "relative/path", A::ignore },
        { "https:///nohost", A::ignore },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChatMarkdownRenderer::linkAction(QUrl(QString::fromUtf8(c.url))), c.action) << c.url;

    RecordingHandler handler;
    QList<QUrl> opened;
    const auto open = [&](const QUrl &url) {
        opened.append(url);
        return true;
    };
    EXPECT_TRUE(ChatMarkdownRenderer::activateLink(QUrl(QStringLiteral("vantrel://x")), &handler, open));
    EXPECT_TRUE(ChatMarkdownRenderer::activateLink(QUrl(QStringLiteral("https://e.com")), &handler, open));
    EXPECT_FALSE(ChatMarkdownRenderer::activateLink(QUrl(QStringLiteral("file:///x")), &handler, open));
    EXPECT_EQ(handler.received.size(), 1);
    EXPECT_EQ(opened.size(), 1);
}
