#include "ChatMarkdownRenderer.h"

#include <QDesktopServices>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFormat>
#include <QTextFragment>

namespace vantrel::chat {

QString rawValue(ChatMarkdownVariant variant)
{
    return variant == ChatMarkdownVariant::compact ? QStringLiteral("compact") : QStringLiteral("standard");
}

std::optional<ChatMarkdownVariant> chatMarkdownVariantFromRaw(const QString &raw)
{
    if (raw == QStringLiteral("standard"))
        return ChatMarkdownVariant::standard;
    if (raw == QStringLiteral("compact"))
        return ChatMarkdownVariant::compact;
    return std::nullopt;
}

QVariant ChatMarkdownDocument::loadResource(int, const QUrl &)
{
    return {};
}

ChatMarkdownRenderer::ChatMarkdownRenderer(QString text, ChatMarkdownContext context, ChatMarkdownVariant variant,
    QFont font, QColor textColor, QColor accentColor)
    : m_text(std::move(text))
    , m_context(context)
    , m_variant(variant)
    , m_font(std::move(font))
    , m_textColor(textColor)
    , m_accentColor(accentColor)
{
}

double ChatMarkdownRenderer::inlineCodeScale(ChatMarkdownVariant variant)
{
    return variant == ChatMarkdownVariant::compact ? 0.85 : 0.9;
}

namespace {

template<typename Fn> void forEachFragment(QTextDocument &document, Fn &&fn)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                fn(fragment);
        }
    }
}

void mergeFormat(QTextDocument &document, int position, int length, const QTextCharFormat &format)
{
    QTextCursor cursor(&document);
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
}

} // namespace

std::unique_ptr<ChatMarkdownDocument> ChatMarkdownRenderer::parse(const QString &cleaned, ChatMarkdownContext context)
{
    auto document = std::make_unique<ChatMarkdownDocument>();
    document->setUndoRedoEnabled(false);
    document->setMarkdown(
        cleaned, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    if (context == ChatMarkdownContext::user) {
        struct Span
        {
            int position, length;
        };
        QList<Span> mailto;
        forEachFragment(*document, [&](const QTextFragment &fragment) {
            const QTextCharFormat format = fragment.charFormat();
            if (format.isAnchor() && QUrl(format.anchorHref()).scheme() == QStringLiteral("mailto"))
                mailto.append({ fragment.position(), fragment.length() });
        });
        for (const Span &span : mailto) {
            QTextCursor cursor(document.get());
            cursor.setPosition(span.position);
            cursor.setPosition(span.position + span.length, QTextCursor::KeepAnchor);
            QTextCharFormat format = cursor.charFormat();
            format.setAnchor(false);
            format.setAnchorHref(QString());
            format.setFontUnderline(false);
            format.clearForeground();
            cursor.setCharFormat(format);
        }
    }
    return document;
}

ChatMarkdownRendering ChatMarkdownRenderer::render() const
{
    auto result = ChatMarkdownPreprocessor::preprocess(m_text);
    auto document = parse(result.cleaned, m_context);
    document->setDefaultFont(m_font);
    document->setDocumentMargin(0);

    const double codeScale = inlineCodeScale(m_variant);
    const QColor linkColor = m_context == ChatMarkdownContext::assistant ? m_accentColor : m_textColor;
    struct Change
    {
        int position, length;
        QTextCharFormat format;
    };
    QList<Change> changes;
    forEachFragment(*document, [&](const QTextFragment &fragment) {
        const QTextCharFormat current = fragment.charFormat();
        QTextCharFormat format;
        if (current.isAnchor())
            format.setForeground(linkColor);
        else if (!m_plainTextFromPalette || current.hasProperty(QTextFormat::ForegroundBrush))
            format.setForeground(m_textColor);
        if (current.fontFixedPitch()) {
            // Relative to the body font: the reader gives code the system's fixed font size.
            const qreal base = m_font.pointSizeF();
            if (base > 0)
                format.setFontPointSize(base * codeScale);
        }
        if (format.propertyCount() > 0)
            changes.append({ fragment.position(), fragment.length(), format });
    });
    for (const Change &change : changes)
        mergeFormat(*document, change.position, change.length, change.format);

    // The two densities: compact keeps blocks tight, standard gives them air.
    const qreal spacing = m_variant == ChatMarkdownVariant::compact ? 2 : 6;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        QTextBlockFormat format;
        format.setTopMargin(0);
        format.setBottomMargin(spacing);
        cursor.mergeBlockFormat(format);
    }
    appendInlineImages(*document, result.images, m_textColor, m_font);
    return { std::move(document), std::move(result.images) };
}

QUrl ChatMarkdownRenderer::inlineImageUrl(const QUuid &id)
{
    return QUrl(QStringLiteral("vantrel-inline-image:") + id.toString(QUuid::WithoutBraces));
}

void ChatMarkdownRenderer::appendInlineImages(QTextDocument &document,
    const QList<ChatMarkdownPreprocessor::InlineImage> &images, const QColor &textColor, const QFont &font)
{
    // The pictures the text held as data URLs, below it in their order (the text itself keeps
    // no trace of them); each scaled to fit, never up. One the preprocessor would not decode
    // (too large, not an image) is named instead.
    for (const ChatMarkdownPreprocessor::InlineImage &image : images) {
        QTextCursor cursor(&document);
        cursor.movePosition(QTextCursor::End);
        if (!document.isEmpty())
            cursor.insertBlock();
        QTextBlockFormat block;
        block.setTopMargin(4);
        block.setBottomMargin(4);
        cursor.setBlockFormat(block);
        const QString label = image.label.trimmed();
        if (!image.image || image.image->isNull()) {
            QTextCharFormat note;
            note.setFont(font);
            note.setFontItalic(true);
            QColor muted = textColor;
            muted.setAlphaF(0.7f);
            note.setForeground(muted);
            cursor.insertText(
                QStringLiteral("Image not shown: %1").arg(label.isEmpty() ? QStringLiteral("image") : label), note);
            continue;
        }
        const QSizeF size = QSizeF(image.image->size())
                                .scaled(QSizeF(maxImageWidth, maxImageHeight).boundedTo(QSizeF(image.image->size())),
                                    Qt::KeepAspectRatio);
        const QUrl url = inlineImageUrl(image.id);
        document.addResource(QTextDocument::ImageResource, url, QVariant(*image.image));
        QTextImageFormat picture;
        picture.setName(url.toString());
        picture.setWidth(size.width());
        picture.setHeight(size.height());
        if (!label.isEmpty())
            picture.setToolTip(label);
        cursor.insertImage(picture);
    }
}

ChatMarkdownRenderer::LinkAction ChatMarkdownRenderer::linkAction(const QUrl &url)
{
    if (!url.isValid())
        return LinkAction::ignore;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) {
        return url.host().isEmpty() ? LinkAction::ignore : LinkAction::openExternally;
    }
    if (scheme == QStringLiteral("mailto"))
        return LinkAction::openExternally;
    if (scheme == QStringLiteral("vantrel"))
        return LinkAction::deepLink;
    return LinkAction::ignore;
}

bool ChatMarkdownRenderer::activateLink(
    const QUrl &url, ChatDeepLinkHandler *deepLinks, const std::function<bool(const QUrl &)> &openExternally)
{
    switch (linkAction(url)) {
    case LinkAction::openExternally:
        return openExternally ? openExternally(url) : QDesktopServices::openUrl(url);
    case LinkAction::deepLink:
        if (!deepLinks)
            return false;
        deepLinks->handleDeepLink(url);
        return true;
    case LinkAction::ignore:
        break;
    }
    return false;
}

} // namespace vantrel::chat
