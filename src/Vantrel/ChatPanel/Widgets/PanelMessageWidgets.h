#pragma once
// The chat panel's message rows: the bubble of one message (the user's own on the right in the
// accent colour, replies on a faint card with inline Markdown and code blocks, the raw-error
// box with its Retry, the in-place editor, images and the time label, and the action bar a
// hovered reply shows), the typing dots and the code block card. The panel is a dark HUD
// surface: its colours come from the app's dark theme whatever the desktop's theme is.

#include "Vantrel/Chat/Widgets/TypingDots.h"
#include "Vantrel/ChatPanel/PanelChatLogic.h"
#include "VantrelChatUI/ChatMessageRecords.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace vantrel {

class ChatReadAloud;
class TalkSystemSpeechSynthesizer;

namespace PanelStyle {
QColor white(qreal alpha);
QColor black(qreal alpha);
QColor accent();
QColor primaryText();
QColor secondaryText();
QColor tertiaryText();
QColor codeText();
QFont font(int pixels, QFont::Weight weight = QFont::Normal);
QFont monospaceFont(int pixels, QFont::Weight weight = QFont::Normal);
// A flat icon button: no frame, a pointing hand, a tinted glyph.
QToolButton *iconButton(const QString &symbol, int glyphSize, const QColor &color, const QString &toolTip,
    QWidget *parent, int frameSize = 0);
// Opens a link of a reply: only http, https and mailto, only on a click.
void openLink(const QString &link, const std::function<void(const QUrl &)> &opener);
} // namespace PanelStyle

// The typing dots on a faint card: the highlighted dot grows and brightens, stepping every
// 0.4 s while the indicator shows.
class PanelTypingIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit PanelTypingIndicator(QWidget *parent = nullptr, int stepMs = 400);
    int dotIndex() const;
    bool isAnimating() const;
    // Scale and opacity of a dot as drawn now.
    qreal dotScale(int index) const;
    qreal dotOpacity(int index) const;
    TypingDots *dots() const { return m_dots; }

Q_SIGNALS:
    void dotIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TypingDots *m_dots;
};

// A fenced code part: a language label and a copy button over the code in green monospace.
class PanelCodeBlock : public QWidget
{
    Q_OBJECT
public:
    PanelCodeBlock(const PanelChatLogic::TextPart &part, QWidget *parent = nullptr);
    QString languageLabel() const;
    QToolButton *copyButton() const { return m_copy; }
    QLabel *codeLabel() const { return m_code; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QLabel *m_language = nullptr;
    QLabel *m_code = nullptr;
    QToolButton *m_copy = nullptr;
};

class PanelMessageBubble : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> onRetry;
        std::function<void()> onRegenerate;
        std::function<void()> onStartEdit;
        std::function<void()> onSaveEdit;
        std::function<void()> onCancelEdit;
        // The edited text changed (the owner keeps it).
        std::function<void(const QString &)> onEditTextChanged;
        // Opens a clicked link (already checked).
        std::function<void(const QUrl &)> openUrl;
        // The synthesizer read aloud uses (none: the app's shared one).
        TalkSystemSpeechSynthesizer *speech = nullptr;
    };

    PanelMessageBubble(chat::VantrelChatMessage message, Actions actions, QWidget *parent = nullptr);
    ~PanelMessageBubble() override;

    const chat::VantrelChatMessage &message() const { return m_message; }
    bool isUser() const { return m_isUser; }
    // Whether the message draws the same as `other` (same id, role, text, images and time).
    bool drawsLike(const chat::VantrelChatMessage &other) const;

    void setHovered(bool hovered);
    // The editor shows while editing with a text; otherwise the normal text element.
    void setEditing(bool editing, const std::optional<QString> &editText);
    bool isEditing() const { return m_editing; }

    // For tests and the screenshots.
    QWidget *actionBar() const { return m_actionBar; }
    QToolButton *actionButton(const QString &toolTip) const;
    QWidget *textElement() const { return m_textElement; }
    QPlainTextEdit *editor() const { return m_editor; }
    QLabel *timeLabel() const { return m_time; }
    QString shownText() const;
    int imageCount() const { return m_imageCount; }
    bool isSpeaking() const;
    void toggleReadAloud();

Q_SIGNALS:
    void hoverChanged(bool hovered);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTextElement();
    QWidget *buildReply(const QString &text);
    QWidget *buildEditor(const QString &text);
    void placeActionBar();
    void updateActionBar();

    chat::VantrelChatMessage m_message;
    Actions m_actions;
    bool m_isUser = false;
    bool m_hovered = false;
    bool m_editing = false;
    std::optional<QString> m_editText;
    int m_imageCount = 0;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_bubbleColumn = nullptr;
    // The bubble's row: its column, a stretch and the room kept free.
    QHBoxLayout *m_row = nullptr;
    QWidget *m_textElement = nullptr;
    QLabel *m_userLabel = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    QLabel *m_time = nullptr;
    QWidget *m_actionBar = nullptr;
    QToolButton *m_readAloudButton = nullptr;
    QPointer<ChatReadAloud> m_readAloud;
};

} // namespace vantrel
