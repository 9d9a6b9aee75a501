#pragma once
// One message of the chat list: the bubble (the user's on the right, everyone else's on the
// left) and, under an assistant's bubble, the copy and read-aloud buttons while it is hovered.

#include "Vantrel/Chat/Widgets/ChatRowOptions.h"
#include "VantrelChatUI/ChatMessageRecords.h"

#include <QWidget>

class QSpacerItem;
class QVBoxLayout;

namespace vantrel {

class ChatMessageActionButtons;
class ChatMessageBubble;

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
