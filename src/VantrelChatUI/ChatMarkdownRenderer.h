#pragma once
// Turns one piece of message text into a document for a read-only text view: the text is
// cleaned by the preprocessor, parsed as Markdown (raw HTML is shown as text), styled for its
// context and variant, and the data-URL images come back beside it.
//
// Safety: the document never loads a resource (no remote or local images, no style sheets);
// links are acted on only through activateLink(): http, https and mailto open outside,
// "vantrel:" goes to the deep-link handler, everything else is ignored. Views showing the
// document enable text selection and route anchor clicks to activateLink().

#include "ChatMarkdownPreprocessor.h"

#include <QColor>
#include <QFont>
#include <QTextDocument>
#include <QUrl>

#include <functional>
#include <memory>

namespace vantrel::chat {

enum class ChatMarkdownVariant { standard, compact };
enum class ChatMarkdownContext { user, assistant };

QString rawValue(ChatMarkdownVariant variant);
std::optional<ChatMarkdownVariant> chatMarkdownVariantFromRaw(const QString &raw);

// Receives "vantrel:" links; the app's deep-link router implements it.
class ChatDeepLinkHandler
{
public:
    virtual ~ChatDeepLinkHandler() = default;
    virtual void handleDeepLink(const QUrl &url) = 0;
};

// A document that never fetches anything it references.
class ChatMarkdownDocument : public QTextDocument
{
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

struct ChatMarkdownRendering
{
    std::unique_ptr<ChatMarkdownDocument> document;
    QList<ChatMarkdownPreprocessor::InlineImage> images;
};

class ChatMarkdownRenderer
{
public:
    enum class LinkAction { openExternally, deepLink, ignore };

    ChatMarkdownRenderer(QString text, ChatMarkdownContext context, ChatMarkdownVariant variant, QFont font,
        QColor textColor, QColor accentColor);

    // Plain text (neither a link nor coloured by the Markdown) gets no colour of its own: it
    // takes the Text colour of the palette the document is painted with, which the caller then
    // sets to the text colour. Each fragment coloured explicitly costs a format change through
    // a cursor, and a list builds many documents as it scrolls.
    void setPlainTextFromPalette(bool fromPalette) { m_plainTextFromPalette = fromPalette; }

    ChatMarkdownRendering render() const;

    // The content parser: cleaned Markdown to a document; mailto links of user text become
    // plain text.
    static std::unique_ptr<ChatMarkdownDocument> parse(const QString &cleaned, ChatMarkdownContext context);
    static double inlineCodeScale(ChatMarkdownVariant variant);
    // Inline data-URL images are shown at most this large (scaled to fit, never up).
    static constexpr int maxImageHeight = 260;
    static constexpr int maxImageWidth = 360;
    // The document resource an inline image is stored under.
    static QUrl inlineImageUrl(const QUuid &id);
    static void appendInlineImages(QTextDocument &document, const QList<ChatMarkdownPreprocessor::InlineImage> &images,
        const QColor &textColor, const QFont &font);

    static LinkAction linkAction(const QUrl &url);
    // Acts on a clicked link; returns whether anything was done.
    static bool activateLink(
        const QUrl &url, ChatDeepLinkHandler *deepLinks, const std::function<bool(const QUrl &)> &openExternally = {});

private:
    QString m_text;
    ChatMarkdownContext m_context;
    ChatMarkdownVariant m_variant;
    QFont m_font;
    QColor m_textColor;
    QColor m_accentColor;
    bool m_plainTextFromPalette = false;
};

} // namespace vantrel::chat
