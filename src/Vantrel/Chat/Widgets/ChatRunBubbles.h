#pragma once
// The bubbles of a run in progress: the typing indicator ("Vantrel is thinking…"), the tools
// that run right now, and the reply as it streams in.

#include "Vantrel/Chat/ChatViewStyle.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "Vantrel/Chat/Widgets/TypingDots.h"
#include "VantrelChatUI/ChatEventRecords.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QVBoxLayout;

namespace vantrel {

class ChatAssistantTextBody;

class ChatTypingIndicatorBubble : public QWidget
{
    Q_OBJECT
public:
    explicit ChatTypingIndicatorBubble(ChatViewStyle style, bool reduceMotion = false, QWidget *parent = nullptr);
    TypingDots *dots() const { return m_dots; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content;
    TypingDots *m_dots;
};

// The shared container of the streaming and pending-tools bubbles.
class ChatAssistantContainer : public QWidget
{
    Q_OBJECT
public:
    explicit ChatAssistantContainer(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class ChatPendingToolsBubble : public ChatAssistantContainer
{
    Q_OBJECT
public:
    explicit ChatPendingToolsBubble(QWidget *parent = nullptr);
    // Rebuilt only when the list differs from the one shown.
    void setToolCalls(const QList<chat::VantrelChatPendingToolCall> &calls);
    const QList<chat::VantrelChatPendingToolCall> &toolCalls() const { return m_calls; }
    int rebuildCount() const { return m_rebuilds; }

private:
    QVBoxLayout *m_layout;
    QWidget *m_rows = nullptr;
    QList<chat::VantrelChatPendingToolCall> m_calls;
    bool m_built = false;
    int m_rebuilds = 0;
};

class ChatStreamingAssistantBubble : public ChatAssistantContainer
{
    Q_OBJECT
public:
    ChatStreamingAssistantBubble(chat::ChatMarkdownVariant variant, bool showsAssistantTrace,
        const ChatViewEnvironment *environment, QWidget *parent = nullptr);
    void setText(const QString &text);

private:
    ChatAssistantTextBody *m_body;
};

} // namespace vantrel
