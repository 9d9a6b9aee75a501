#pragma once
// Small pieces the chat views share: the read-only Markdown text view, the translucent card
// chrome, icon buttons, a spinner, the colours that follow the palette, the clipboard and the
// environment a host hands to its chat (link opener, speech, file chooser, screenshot).

#include "Vantrel/Chat/ChatHtmlArtifact.h"
#include "Vantrel/Chat/ChatViewStyle.h"
#include "VantrelChatUI/ChatMarkdownRenderer.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

class QLabel;

namespace vantrel {

class TalkSystemSpeechSynthesizer;

// What the chat views reach outside the app through. Every member has a working default; tests
// replace the ones that cannot run here (a browser, a file dialog, a capture tool).
struct ChatViewEnvironment
{
    // Opens http/https/mailto links and written artifact files.
    ChatHtmlArtifact::UrlOpener openUrl = ChatHtmlArtifact::desktopOpener();
    // "vantrel:" links (none: ignored).
    chat::ChatDeepLinkHandler *deepLinks = nullptr;
    // The synthesizer read-aloud uses (none: the app's shared one).
    TalkSystemSpeechSynthesizer *speech = nullptr;
    // Asks the user for files to attach; an empty list when cancelled.
    std::function<QCoro::Task<QList<QUrl>>(QWidget *parent)> chooseFiles;
    // Captures a screen region as PNG bytes; nothing when cancelled or unavailable.
    std::function<QCoro::Task<std::optional<QByteArray>>()> takeScreenshot;
    // Where HTML artifacts are written before opening (empty: the private cache folder).
    QString artifactFolder;
    // Builds the live preview of an HTML artifact, its links opening with `openUrl` (none: the
    // card shows the source only).
    using HtmlPreviewFactory
        = std::function<QWidget *(const QString &html, const ChatHtmlArtifact::UrlOpener &openUrl, QWidget *parent)>;
    HtmlPreviewFactory makeHtmlPreview;

    // The app's environment: a non-native file dialog, the first installed capture tool and the
    // preview installed with setDefaultHtmlPreview().
    static ChatViewEnvironment standard();
    static void setDefaultHtmlPreview(HtmlPreviewFactory factory);
};

namespace ChatClipboard {
// Replaces the clipboard's content with the plain text only.
void copyText(const QString &text);
} // namespace ChatClipboard

namespace ChatColors {
QColor label(const QWidget *widget);
QColor secondary(const QWidget *widget);
QColor tertiary(const QWidget *widget);
QColor accent(const QWidget *widget);
// The translucent material behind cards and the composer.
QColor material(const QWidget *widget, bool thin = false);
} // namespace ChatColors

namespace ChatText {
// The application font at a pixel size, weight and slant.
QFont pixelFont(int pixels, QFont::Weight weight = QFont::Normal, bool italic = false);
// The system's fixed-width font at a pixel size (tool output, source code).
QFont monoFont(int pixels);
// A label for outside text: plain text, in the font and colour given.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent);
// The same in a chat row (made anew when the palette changes). In its parent's text colour it
// takes that from the parent rather than from a palette of its own: setting a palette resolves
// it and hands it down, for each of the many labels the list builds as it scrolls.
QLabel *rowLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent);
} // namespace ChatText

namespace ChatPaint {
// A rounded rectangle filled and stroked inside its edge. The paint helpers draw a rectangle on
// the pixel grid from pictures made once per look (the list repaints every bubble and card in
// view as it scrolls); elsewhere they draw it as it is.
void roundedPanel(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &stroke,
    qreal strokeWidth = 1.0);
void softShadow(QPainter &painter, const QPainterPath &path, const QColor &color, qreal radius, QPointF offset);
// The same shadow under a rounded rectangle, stretched from a small tile made once per look, so
// that a tall bubble costs no more than a short one.
void softShadowRoundedRect(
    QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &color, qreal radius, QPointF offset);
// The stroke of a rounded rectangle inset by half the stroke's width.
void roundedBorder(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &color, qreal width);
// A rounded rectangle filled with one colour and bordered, over that shadow: what
// softShadowRoundedRect, a fill and a stroke of the border inset by half its width paint, from a
// picture made once per look (and per height of a short one, per width of a narrow one).
void shadowedRoundedPanel(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &fill,
    const QColor &border, qreal borderWidth, const QColor &shadow, qreal shadowRadius, QPointF shadowOffset);
} // namespace ChatPaint

// A read-only view of a rendered Markdown (or plain) text that is exactly as tall as its text
// for the width it gets, and no wider than its text needs. Links act only on a click.
//
// The list builds many of these while it scrolls, so the view paints its document itself; the
// text browser that selects text and follows links is put over it only once the pointer comes
// over the text (or a press reaches it), and kept from then on.
class ChatTextView : public QWidget
{
    Q_OBJECT
public:
    explicit ChatTextView(const ChatViewEnvironment *environment, QWidget *parent = nullptr);
    ~ChatTextView() override;

    void setMarkdown(const QString &text, chat::ChatMarkdownContext context, chat::ChatMarkdownVariant variant,
        const QFont &font, const QColor &color);
    void setPlain(const QString &text, const QFont &font, const QColor &color);
    // The widest the view should become.
    void setMaximumTextWidth(int width);
    // Whether the view takes all the width it gets (its size hint then needs no layout of the
    // document at another width), as a streaming reply does.
    void setFillsWidth(bool fills);

    QTextDocument *document() const;
    QString toPlainText() const { return m_document ? m_document->toPlainText() : QString(); }
    // The text browser over the text, once made (selection, links, copying).
    QTextBrowser *interactiveView() const { return m_browser; }
    // Makes the text browser now (the pointer came over the text).
    QTextBrowser *makeInteractive();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void adopt(std::unique_ptr<QTextDocument> document, const QFont &font, const QColor &color);
    int measure(int width) const;
    // Whether the document laid out at the widest width shows as it would at `width`.
    bool laysOutAsAtWidest(int width) const;
    static bool narrowsAlike(const QTextDocument &document);
    void forwardMouse(QMouseEvent *event);

    const ChatViewEnvironment *m_environment;
    mutable QTextDocument *m_document = nullptr;
    QTextBrowser *m_browser = nullptr;
    int m_maxTextWidth = 536;
    bool m_fillsWidth = false;
    QColor m_textColor; // of text the document leaves uncoloured
    QPalette m_paintPalette; // this widget's palette with that colour as Text
    qint64 m_paintPaletteKey = 0;
    mutable QHash<int, int> m_heights; // width -> height of the current document
    mutable int m_idealWidth = -1;
    // Its lines break and sit the same at any width from the ideal one to the widest.
    mutable bool m_narrowsAlike = false;
};

// A small icon-only button with a tooltip and a glyph that follows the palette.
class ChatIconButton : public QToolButton
{
    Q_OBJECT
public:
    ChatIconButton(const QString &symbol, int glyphSize, const QString &toolTip, QWidget *parent = nullptr);
    void setSymbol(const QString &symbol, std::optional<QColor> color = std::nullopt);
    void setToolTipText(const QString &toolTip);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    QString m_symbol;
    int m_glyphSize;
    std::optional<QColor> m_color;
};

// An indeterminate progress indicator: a rotating arc.
class ChatSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit ChatSpinner(int size, QWidget *parent = nullptr);
    void setColor(const QColor &color) { m_color = color; }
    QSize sizeHint() const override { return { m_size, m_size }; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    int m_angle = 0;
    std::optional<QColor> m_color;
    QTimer m_timer;
};

} // namespace vantrel
