#include "Vantrel/Chat/Widgets/ChatMessageActionButtons.h"

#include "Vantrel/Chat/ChatReadAloud.h"
#include "Vantrel/Chat/ChatTheme.h"
#include "Vantrel/Chat/ChatVisibleMessages.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"

#include <QHBoxLayout>

namespace vantrel {

ChatMessageActionButtons::ChatMessageActionButtons(
    const chat::VantrelChatMessage &message, const ChatViewEnvironment *environment, QWidget *parent)
    : QWidget(parent)
    , m_text(ChatVisibleMessages::messageText(message))
    , m_copy(new ChatIconButton(QStringLiteral("doc.on.doc"), 12, QStringLiteral("Copy message"), this))
    , m_read(new ChatIconButton(QStringLiteral("speaker.wave.2"), 12, QStringLiteral("Read aloud"), this))
    , m_readAloud(new ChatReadAloud(environment ? environment->speech : nullptr, this))
{
    // Under the bubble, on the chat's fixed dark background in both appearances.
    m_copy->setSymbol(QStringLiteral("doc.on.doc"), ChatTheme::white(1, 0.55));
    m_read->setSymbol(QStringLiteral("speaker.wave.2"), ChatTheme::white(1, 0.55));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_copy);
    row->addWidget(m_read);
    row->addStretch(1);
    connect(m_copy, &QToolButton::clicked, this, [this] { ChatClipboard::copyText(m_text); });
    connect(m_read, &QToolButton::clicked, this, [this] { m_readAloud->toggle(m_text); });
    connect(m_readAloud, &ChatReadAloud::isSpeakingChanged, this, &ChatMessageActionButtons::refreshReadAloud);
}

void ChatMessageActionButtons::refreshReadAloud(bool speaking)
{
    if (speaking) {
        m_read->setSymbol(QStringLiteral("speaker.slash.fill"), ChatColors::accent(this));
        m_read->setToolTipText(QStringLiteral("Stop reading"));
    } else {
        m_read->setSymbol(QStringLiteral("speaker.wave.2"), ChatTheme::white(1, 0.55));
        m_read->setToolTipText(QStringLiteral("Read aloud"));
    }
}

} // namespace vantrel
