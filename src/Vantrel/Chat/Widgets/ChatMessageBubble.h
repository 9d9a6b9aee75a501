#pragma once

#include "Vantrel/Chat/Widgets/ChatRowOptions.h"
#include "VantrelChatUI/ChatMessageRecords.h"

#include <QWidget>

class QPainter;

namespace vantrel {

// A message's bubble: its chrome (shadow, fill, border and, in the onboarding style, a tail)
// around the body built from the message's parts: attachments, the text (thinking and reply),
// tool call and tool result cards and HTML artifact cards.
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
};

} // namespace vantrel
