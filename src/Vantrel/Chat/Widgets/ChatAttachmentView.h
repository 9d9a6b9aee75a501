#pragma once

#include "VantrelChatUI/ChatMessageRecords.h"

#include <QWidget>

namespace vantrel {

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

} // namespace vantrel
