#include "Vantrel/Chat/Widgets/ChatToolCards.h"

#include "Vantrel/Chat/ChatTheme.h"
#include "Vantrel/Chat/ChatVisibleMessages.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "Vantrel/Support/ColorAlpha.h"
#include "VantrelChatUI/ToolResultTextFormatter.h"
#include "VantrelKit/ToolDisplay/ToolDisplayRegistry.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

ToolCallCard::ToolCallCard(const chat::VantrelChatMessageContent &content, const QColor &textColor, QWidget *parent)
    : ChatCardFrame(parent)
{
    const auto summary
        = ToolDisplayRegistry::resolve(content.name.value_or(QStringLiteral("tool")), content.arguments, std::nullopt);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    layout->addWidget(ChatText::rowLabel(
        summary.emoji + QLatin1Char(' ') + summary.title, ChatText::pixelFont(12, QFont::DemiBold), textColor, this));
    if (const auto line = summary.detailLine(); line && !line->isEmpty()) {
        QLabel *detail = ChatText::rowLabel(*line, ChatText::monoFont(11), fadedOnCard(textColor, 0.62), this);
        detail->setWordWrap(true);
        detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2 + 2);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(detail);
    }
}

ToolResultCard::ToolResultCard(const QString &title, const QString &text, bool isUser,
    const std::optional<QString> &toolName, const QColor &textColor, QWidget *parent)
    : ChatCardFrame(parent)
    , m_formatted(chat::ToolResultTextFormatter::format(text, toolName))
{
    if (m_formatted.isEmpty()) {
        hide();
        return;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addWidget(ChatText::rowLabel(title, ChatText::pixelFont(12, QFont::DemiBold), textColor, this));
    m_text = ChatText::rowLabel(QString(), ChatText::monoFont(11), textColor, this);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_text);
    if (ChatToolResultLines::isCollapsible(m_formatted)) {
        m_toggle = new QToolButton(this);
        m_toggle->setAutoRaise(true);
        m_toggle->setCursor(Qt::PointingHandCursor);
        m_toggle->setFont(ChatText::pixelFont(11));
        QPalette p = m_toggle->palette();
        p.setColor(QPalette::ButtonText, isUser ? withAlpha(textColor, 0.62) : fadedOnCard(textColor, 0.62));
        m_toggle->setPalette(p);
        connect(m_toggle, &QToolButton::clicked, this, &ToolResultCard::toggleExpanded);
        layout->addWidget(m_toggle, 0, Qt::AlignLeft);
    }
    refresh();
}

void ToolResultCard::toggleExpanded()
{
    m_expanded = !m_expanded;
    refresh();
}

void ToolResultCard::refresh()
{
    if (!m_text)
        return;
    m_text->setText(ChatToolResultLines::displayText(m_formatted, m_expanded));
    if (m_toggle)
        m_toggle->setText(m_expanded ? QStringLiteral("Show less") : QStringLiteral("Show full output"));
}

} // namespace vantrel
