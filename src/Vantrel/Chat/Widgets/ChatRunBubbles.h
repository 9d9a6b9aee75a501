#pragma once
// The bubbles of a run in progress: the typing indicator ("Vantrel is thinking…"), the tools
// that run right now, and the reply as it streams in.

#include "Vantrel/Chat/ChatViewStyle.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "Vantrel/Platform/ReduceMotionSetting.h"
#include "VantrelChatUI/ChatEventRecords.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QVBoxLayout;

namespace vantrel {

class ChatAssistantTextBody;

// Three dots whose highlight moves every 0.4 s; still when motion is reduced: by the host
// (`holdStill`, screenshots) or by the desktop's setting, followed while the dots live.
class TypingDots : public QWidget
{
    Q_OBJECT
public:
    // `desktop`: the reduce-motion setting to follow (none: the app's shared one).
    explicit TypingDots(bool holdStill, QWidget *parent = nullptr, ReduceMotionSetting *desktop = nullptr);
    bool reducesMotion() const;
    int activeDot() const { return m_activeDot; }
    bool isRunning() const { return m_timer.isActive(); }
    // Advances the highlight as one tick of the timer does.
    void tick();
    QSize sizeHint() const override { return { 3 * 7 + 2 * 5, 7 + 6 }; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void syncMotion();

    bool m_holdStill;
    QPointer<ReduceMotionSetting> m_desktop;
    int m_activeDot = 0;
    QTimer m_timer;
};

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
