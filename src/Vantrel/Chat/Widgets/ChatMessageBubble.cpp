#include "Vantrel/Chat/Widgets/ChatMessageBubble.h"

#include "Vantrel/Support/ReadableColors.h"

#include "Vantrel/Chat/ChatBubbleShape.h"
#include "Vantrel/Chat/ChatTheme.h"
#include "Vantrel/Chat/ChatVisibleMessages.h"
#include "Vantrel/Chat/Widgets/ChatAssistantTextBody.h"
#include "Vantrel/Chat/Widgets/ChatAttachmentView.h"
#include "Vantrel/Chat/Widgets/ChatTextView.h"
#include "Vantrel/Chat/Widgets/ChatToolCards.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "Vantrel/Support/TextScale.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vantrel {

namespace {

constexpr int bubbleMaxWidth = 560;

} // namespace

ChatMessageBubble::ChatMessageBubble(
    const chat::VantrelChatMessage &message, const ChatRowOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_isUser(ChatVisibleMessages::isUserRole(message.role))
    // Deepened where white text on it would read under 4.5:1 (white on the default blue is 2.8:1).
    , m_userColor(ReadableColors::fillUnder(options.userAccent.value_or(ChatTheme::defaultUserColor()), Qt::white))
{
    setMaximumWidth(bubbleMaxWidth);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    build(message);
}

void ChatMessageBubble::build(const chat::VantrelChatMessage &message)
{
    const bool onboarding = m_options.style == ChatViewStyle::onboarding;
    const int tail = onboarding ? 7 : 0;
    const int outer = onboarding ? 8 : 0;
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    // The shadow and, in the onboarding style, the tail and its outer padding lie in the margins.
    if (m_isUser)
        layout->setContentsMargins(12 + 2, 10 + 1, 12 + tail + outer + 2, 10 + 4);
    else
        layout->setContentsMargins(12 + tail + outer + 2, 10 + 1, 12 + 2, 10 + 4);
    const QColor text = m_isUser ? QColor(Qt::white) : ChatColors::label(this);
    const int textWidth = bubbleMaxWidth - 24 - tail - outer - 4;
    const bool trace = m_options.showsAssistantTrace;
    const auto *environment = m_options.environment;

    for (const auto &attachment : ChatVisibleMessages::inlineAttachments(message))
        layout->addWidget(new ChatAttachmentView(attachment, m_isUser, this), 0, Qt::AlignLeft);

    const QString primary = ChatVisibleMessages::primaryText(message);
    if (ChatVisibleMessages::isToolResultRole(message.role) && trace) {
        if (!primary.isEmpty()) {
            layout->addWidget(new ToolResultCard(
                ChatVisibleMessages::toolTitle(message.toolName), primary, m_isUser, message.toolName, text, this));
        }
    } else if (m_isUser) {
        if (!primary.isEmpty()) {
            auto *view = new ChatTextView(environment, this);
            view->setMaximumTextWidth(textWidth);
            QFont font = QApplication::font();
            font.setPixelSize(TextScale::pixels(14));
            view->setMarkdown(primary, chat::ChatMarkdownContext::user, m_options.markdownVariant, font, text);
            layout->addWidget(view);
        }
    } else {
        auto *body = new ChatAssistantTextBody(m_options.markdownVariant, trace, environment, this);
        body->setText(primary);
        if (body->segmentCount() > 0 || body->hasArtifact())
            layout->addWidget(body);
        else
            delete body;
    }
    if (trace) {
        for (const auto &call : ChatVisibleMessages::toolCalls(message))
            layout->addWidget(new ToolCallCard(call, text, this));
        for (const auto &result : ChatVisibleMessages::inlineToolResults(message)) {
            auto *card = new ToolResultCard(ChatVisibleMessages::toolTitle(result.name),
                result.text.value_or(QString()), m_isUser, result.name, text, this);
            if (card->isEmptyResult())
                delete card;
            else
                layout->addWidget(card);
        }
    }
}

void ChatMessageBubble::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

void ChatMessageBubble::paintEvent(QPaintEvent *event)
{
    // Painted straight into the exposed part: a cached picture of the whole bubble costs a
    // full-size fill and rasterisation for every new row, and most of a tall bubble is never
    // on screen at once.
    QPainter painter(this);
    painter.setClipRect(event->rect());
    paintChrome(painter, ReadableColors::isDark(palette()));
}

void ChatMessageBubble::paintChrome(QPainter &painter, bool dark) const
{
    const bool onboarding = m_options.style == ChatViewStyle::onboarding;
    const int outer = onboarding ? 8 : 0;
    QRectF area = QRectF(rect()).adjusted(2, 1, -2, -4);
    if (m_isUser)
        area.setRight(area.right() - outer);
    else
        area.setLeft(area.left() + outer);
    ChatBubbleShape shape;
    shape.tail = onboarding ? (m_isUser ? ChatBubbleShape::Tail::right : ChatBubbleShape::Tail::left)
                            : ChatBubbleShape::Tail::none;

    painter.setRenderHint(QPainter::Antialiasing);
    QColor shadow = m_isUser ? m_userColor : QColor(0, 0, 0);
    shadow.setAlphaF(m_isUser ? 0.3f : (onboarding ? 0.28f : 0.2f));
    const qreal shadowRadius = m_isUser ? 5 : 3;
    const QPointF shadowOffset(0, m_isUser ? 2 : 1);
    if (!m_isUser && shape.tail == ChatBubbleShape::Tail::none) {
        // The same shadow, fill and border as below, from pictures made once: the list repaints
        // every bubble in view as it scrolls.
        ChatPaint::shadowedRoundedPanel(painter, area, shape.cornerRadius, ChatTheme::assistantBubble(dark),
            ChatTheme::white(1, 0.1), 0.5, shadow, shadowRadius, shadowOffset);
        return;
    }
    const QPainterPath outline = shape.path(area);
    if (shape.tail == ChatBubbleShape::Tail::none)
        ChatPaint::softShadowRoundedRect(painter, area, shape.cornerRadius, shadow, shadowRadius, shadowOffset);
    else
        ChatPaint::softShadow(painter, outline, shadow, shadowRadius, shadowOffset);
    if (m_isUser) {
        QLinearGradient gradient(area.topLeft(), area.bottomLeft());
        gradient.setColorAt(0, m_userColor);
        gradient.setColorAt(1, ChatTheme::darkened(m_userColor, 0.12));
        painter.fillPath(outline, gradient);
    } else {
        painter.fillPath(
            outline, onboarding ? ChatTheme::onboardingAssistantBubble(dark) : ChatTheme::assistantBubble(dark));
    }
    double borderAlpha = 0.1;
    double borderWidth = 0.5;
    if (m_isUser)
        borderAlpha = 0.18;
    else if (onboarding) {
        borderAlpha = 0.12;
        borderWidth = 0.8;
    }
    if (shape.tail == ChatBubbleShape::Tail::none) {
        ChatPaint::roundedBorder(painter, area, shape.cornerRadius, ChatTheme::white(1, borderAlpha), borderWidth);
        return;
    }
    painter.setPen(QPen(ChatTheme::white(1, borderAlpha), borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape.inset(borderWidth / 2).path(area));
}

} // namespace vantrel
