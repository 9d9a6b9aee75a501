#pragma once
// One message of the chat list: the row (user on the right, everyone else on the left, the
// action buttons under a hovered assistant bubble), the bubble with its chrome and the body
// built from the message's parts: attachments, text (thinking and reply), tool call and tool
// result cards and HTML artifact cards.

#include "Vantrel/Chat/ChatReadAloud.h"
#include "Vantrel/Chat/ChatViewStyle.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "VantrelChatUI/ChatMessageRecords.h"

#include <QPixmap>
#include <QWidget>

class QLabel;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;

namespace vantrel {

struct ChatRowOptions
{
    ChatViewStyle style = ChatViewStyle::standard;
    chat::ChatMarkdownVariant markdownVariant = chat::ChatMarkdownVariant::standard;
    std::optional<QColor> userAccent;
    bool showsAssistantTrace = false;
    const ChatViewEnvironment *environment = nullptr;
};

// Translucent rounded card around a tool call or result.
class ChatCardFrame : public QWidget
{
    Q_OBJECT
public:
    explicit ChatCardFrame(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class ToolCallCard : public ChatCardFrame
{
    Q_OBJECT
public:
    ToolCallCard(const chat::VantrelChatMessageContent &content, const QColor &textColor, QWidget *parent = nullptr);
};

// A tool's output, formatted, collapsed to eight lines with a button to expand it.
class ToolResultCard : public ChatCardFrame
{
    Q_OBJECT
public:
    ToolResultCard(const QString &title, const QString &text, bool isUser, const std::optional<QString> &toolName,
        const QColor &textColor, QWidget *parent = nullptr);
    bool isExpanded() const { return m_expanded; }
    // Whether the card shows anything (a result formatting to nothing shows nothing).
    bool isEmptyResult() const { return m_formatted.isEmpty(); }
    void toggleExpanded();

private:
    void refresh();
    QString m_formatted;
    bool m_expanded = false;
    QLabel *m_text = nullptr;
    QToolButton *m_toggle = nullptr;
};

// An attached image (scaled to 240 points at most) or a file chip.
class ChatAttachmentView : public QWidget
{
    Q_OBJECT
public:
    ChatAttachmentView(const chat::VantrelChatMessageContent &part, bool isUser, QWidget *parent = nullptr);
    bool showsImage() const { return m_showsImage; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_showsImage = false;
    bool m_isUser = false;
};

// A sizeable HTML document of a reply as a small browser window: title bar, preview or
// source, and "Open" in the browser.
class HTMLArtifactCard : public QWidget
{
    Q_OBJECT
public:
    enum class ViewMode { preview, code };
    HTMLArtifactCard(
        const QString &title, const QString &html, const ChatViewEnvironment *environment, QWidget *parent = nullptr);
    ViewMode mode() const { return m_mode; }
    void setMode(ViewMode mode);
    // Writes the page into the private artifact folder and opens it; the path written.
    std::optional<QString> openInBrowser();
    static constexpr int contentHeight = 360;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void showContent();
    QString m_title;
    QString m_html;
    const ChatViewEnvironment *m_environment;
    ViewMode m_mode = ViewMode::preview;
    bool m_hovered = false;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_content = nullptr;
    QToolButton *m_previewToggle = nullptr;
    QToolButton *m_codeToggle = nullptr;
};

// Assistant text as thinking (italic) and reply segments, or an artifact card with the rest.
class ChatAssistantTextBody : public QWidget
{
    Q_OBJECT
public:
    ChatAssistantTextBody(chat::ChatMarkdownVariant variant, bool includesThinking,
        const ChatViewEnvironment *environment, QWidget *parent = nullptr);
    void setText(const QString &text);
    // The number of segment views shown (artifact card not counted).
    int segmentCount() const { return int(m_segments.size()); }
    bool hasArtifact() const { return m_artifact != nullptr; }
    // The text views take the whole width (a streaming reply).
    void setFillsWidth(bool fills);

private:
    chat::ChatMarkdownVariant m_variant;
    bool m_includesThinking;
    const ChatViewEnvironment *m_environment;
    QVBoxLayout *m_layout;
    QList<ChatTextView *> m_segments;
    QStringList m_segmentSources; // what each segment view shows
    HTMLArtifactCard *m_artifact = nullptr;
    QString m_artifactHtml;
    QString m_text;
    bool m_fillsWidth = false;
};

// Copy and read-aloud under an assistant bubble.
class ChatMessageActionButtons : public QWidget
{
    Q_OBJECT
public:
    ChatMessageActionButtons(
        const chat::VantrelChatMessage &message, const ChatViewEnvironment *environment, QWidget *parent = nullptr);
    QString messageText() const { return m_text; }
    ChatIconButton *copyButton() const { return m_copy; }
    ChatIconButton *readAloudButton() const { return m_read; }
    ChatReadAloud *readAloud() const { return m_readAloud; }

private:
    void refreshReadAloud(bool speaking);
    QString m_text;
    ChatIconButton *m_copy;
    ChatIconButton *m_read;
    ChatReadAloud *m_readAloud;
};

class ChatMessageBubble : public QWidget
{
    Q_OBJECT
public:
    ChatMessageBubble(
        const chat::VantrelChatMessage &message, const ChatRowOptions &options, QWidget *parent = nullptr);
    bool isUser() const { return m_isUser; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build(const chat::VantrelChatMessage &message);
    void paintChrome(QPainter &painter, bool dark) const;
    ChatRowOptions m_options;
    bool m_isUser;
    QColor m_userColor;
    // The shadow, fill and border, drawn once per size and appearance: the list repaints
    // bubbles often (scrolling, a reply streaming below them).
};

class ChatMessageRow : public QWidget
{
    Q_OBJECT
public:
    ChatMessageRow(const chat::VantrelChatMessage &message, const ChatRowOptions &options, QWidget *parent = nullptr);

    QUuid messageId() const { return m_message.id; }
    const chat::VantrelChatMessage &message() const { return m_message; }
    // Rebuilds the bubble when the message's content changed; keeps the row otherwise.
    void setMessage(const chat::VantrelChatMessage &message);
    bool isHovered() const { return m_hovered; }
    // Copy and read aloud (assistant rows with text; made when first asked for or hovered).
    ChatMessageActionButtons *actionButtons();
    bool isReadingAloud() const;
    ChatMessageBubble *bubble() const { return m_bubble; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void build();
    void setHovered(bool hovered);
    static int actionButtonsHeight();
    chat::VantrelChatMessage m_message;
    ChatRowOptions m_options;
    bool m_hovered = false;
    QVBoxLayout *m_layout;
    ChatMessageBubble *m_bubble = nullptr;
    bool m_hasActions = false;
    QSpacerItem *m_actionsSpace = nullptr;
    ChatMessageActionButtons *m_actions = nullptr;
};

} // namespace vantrel
