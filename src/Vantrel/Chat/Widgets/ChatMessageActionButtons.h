#pragma once

#include "Vantrel/Chat/Widgets/ChatIconButton.h"
#include "VantrelChatUI/ChatMessageRecords.h"

#include <QWidget>

namespace vantrel {

class ChatIconButton;
class ChatReadAloud;
struct ChatViewEnvironment;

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

} // namespace vantrel
