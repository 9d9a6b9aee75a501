#include "VantrelChatUI/ChatMarkdownRenderer.h"

#include <QBuffer>
#include <QImage>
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

TEST(ChatMarkdownRenderer, PlainTextCanTakeThePaletteColour)
{
    const QString text = QStringLiteral("plain **bold** `code` [link](https://example.com) [me](mailto:a@b.c)");
    for (const bool fromPalette : { false, true }) {
        SCOPED_TRACE(fromPalette);
        ChatMarkdownRenderer renderer(
            text, ChatMarkdownContext::user, ChatMarkdownVariant::standard, QFont(), Qt::red, Qt::blue);
        renderer.setPlainTextFromPalette(fromPalette);
        const auto rendering = renderer.render();
        int fragments = 0;
        for (QTextBlock block = rendering.document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it, ++fragments) {
                const QTextCharFormat format = it.fragment().charFormat();
                // A link of user text takes the text colour, as the mailto link made plain does.
                if (format.isAnchor() || !fromPalette)
                    EXPECT_EQ(format.foreground().color(), QColor(Qt::red)) << it.fragment().text().toStdString();
                else
                    EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush))
                        << it.fragment().text().toStdString();
            }
        }
        EXPECT_GE(fragments, 5);
    }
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

namespace {

QString pngDataUrl(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

struct ShownImage
{
    QString name;
    QSizeF size;
    QImage picture;
};

QList<ShownImage> shownImages(QTextDocument &document)
{
    QList<ShownImage> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QTextImageFormat image = format.toImageFormat();
            out.append({ image.name(), QSizeF(image.width(), image.height()),
                document.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>() });
        }
    }
    return out;
}

} // namespace

TEST(ChatMarkdownRenderer, InlineDataImagesAreShownBelowTheTextWithinTheCaps)
{
    QFont font;
    const QString text = QStringLiteral("Here is the chart:\n\n![chart](%1)\n\nand a small one ![dot](%2) inline.")
                             .arg(pngDataUrl(900, 300), pngDataUrl(20, 10));
    ChatMarkdownRenderer renderer(
        text, ChatMarkdownContext::assistant, ChatMarkdownVariant::standard, font, Qt::black, Qt::blue);
    auto rendering = renderer.render();
    ASSERT_EQ(rendering.images.size(), 2);
    const QList<ShownImage> shown = shownImages(*rendering.document);
    ASSERT_EQ(shown.size(), 2);
    // Scaled to fit 360 x 260, aspect kept; a small one stays at its own size.
    EXPECT_EQ(shown[0].size, QSizeF(360, 120));
    EXPECT_EQ(shown[0].picture.size(), QSize(900, 300)) << "the decoded picture is the document's resource";
    EXPECT_EQ(shown[1].size, QSizeF(20, 10));
    EXPECT_EQ(shown[0].name, ChatMarkdownRenderer::inlineImageUrl(rendering.images[0].id).toString());
    const QString plain = rendering.document->toPlainText();
    EXPECT_TRUE(plain.startsWith(QStringLiteral("Here is the chart:")));
    EXPECT_FALSE(plain.contains(QStringLiteral("base64")));

    // Past the count cap the label stands in; an unreadable payload is named, not drawn.
    QString many = QStringLiteral("![broken](data:image/png;base64,AAAA) ");
    for (int i = 0; i < ChatMarkdownPreprocessor::maxInlineImagesPerMessage + 1; ++i)
        many += QStringLiteral("![p%1](%2) ").arg(i).arg(pngDataUrl(4, 4));
    ChatMarkdownRenderer capped(
        many, ChatMarkdownContext::assistant, ChatMarkdownVariant::standard, font, Qt::black, Qt::blue);
    auto cappedRendering = capped.render();
    EXPECT_EQ(shownImages(*cappedRendering.document).size(), ChatMarkdownPreprocessor::maxInlineImagesPerMessage - 1);
    const QString cappedText = cappedRendering.document->toPlainText();
    EXPECT_TRUE(cappedText.contains(QStringLiteral("p8"))) << cappedText.toStdString();
    EXPECT_TRUE(cappedText.contains(QStringLiteral("Image not shown: broken"))) << cappedText.toStdString();
}
