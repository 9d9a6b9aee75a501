#include "Vantrel/Chat/Widgets/ChatMessageRow.h"

#include "Vantrel/Chat/ChatReadAloud.h"
#include "Vantrel/Chat/ChatVisibleMessages.h"
#include "Vantrel/Chat/Widgets/ChatMessageActionButtons.h"
#include "Vantrel/Chat/Widgets/ChatMessageBubble.h"

#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace vantrel {

ChatMessageRow::ChatMessageRow(const chat::VantrelChatMessage &message, const ChatRowOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
    , m_options(options)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    build();
}

void ChatMessageRow::setMessage(const chat::VantrelChatMessage &message)
{
    const bool same = message.role == m_message.role && message.content == m_message.content
        && message.toolName == m_message.toolName;
    m_message = message;
    if (same)
        return;
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        delete item->layout();
        delete item;
    }
    m_actions = nullptr;
    m_actionsSpace = nullptr;
    m_hasActions = false;
    build();
}

void ChatMessageRow::build()
{
    m_bubble = new ChatMessageBubble(m_message, m_options, this);
    auto *bubbleRow = new QHBoxLayout;
    bubbleRow->setContentsMargins(0, 0, 0, 0);
    if (m_bubble->isUser()) {
        bubbleRow->addStretch(1);
        bubbleRow->addWidget(m_bubble);
    } else {
        bubbleRow->addWidget(m_bubble);
        bubbleRow->addStretch(1);
    }
    m_layout->addLayout(bubbleRow);
    if (m_bubble->isUser() || ChatVisibleMessages::messageText(m_message).isEmpty())
        return;
    // The buttons keep their room while hidden, so hovering never moves the list. The list
    // builds rows as it scrolls: until the pointer first comes, an empty space of their height
    // stands in for them.
    m_hasActions = true;
    // (An empty space gets no spacing before it: the spacing is part of its height.)
    m_actionsSpace
        = new QSpacerItem(0, actionButtonsHeight() + m_layout->spacing(), QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_layout->addItem(m_actionsSpace);
    if (m_hovered)
        actionButtons();
}

int ChatMessageRow::actionButtonsHeight()
{
    static const int height = [] {
        chat::VantrelChatMessage message;
        message.role = QStringLiteral("assistant");
        const ChatMessageActionButtons probe(message, nullptr);
        return probe.sizeHint().height();
    }();
    return height;
}

ChatMessageActionButtons *ChatMessageRow::actionButtons()
{
    if (m_actions || !m_hasActions)
        return m_actions;
    m_actions = new ChatMessageActionButtons(m_message, m_options.environment, this);
    QSizePolicy keep = m_actions->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_actions->setSizePolicy(keep);
    m_actions->setVisible(m_hovered);
    connect(m_actions->readAloud(), &ChatReadAloud::isSpeakingChanged, this,
        [this](bool speaking) { m_actions->setVisible(m_hovered || speaking); });
    const int at = m_layout->indexOf(m_actionsSpace);
    m_layout->removeItem(m_actionsSpace);
    delete m_actionsSpace;
    m_actionsSpace = nullptr;
    m_layout->insertWidget(at, m_actions);
    return m_actions;
}

bool ChatMessageRow::isReadingAloud() const
{
    return m_actions && m_actions->readAloud()->isSpeaking();
}

void ChatMessageRow::setHovered(bool hovered)
{
    m_hovered = hovered;
    if (hovered)
        actionButtons();
    if (m_actions)
        m_actions->setVisible(hovered || m_actions->readAloud()->isSpeaking());
}

void ChatMessageRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void ChatMessageRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

} // namespace vantrel
