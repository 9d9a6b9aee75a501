#include "Vantrel/Chat/Widgets/ChatRunBubbles.h"

#include "Vantrel/Chat/ChatTheme.h"
#include "Vantrel/Chat/Widgets/ChatAssistantTextBody.h"
#include "Vantrel/Chat/Widgets/ChatCardFrame.h"
#include "Vantrel/Chat/Widgets/ChatGlyphs.h"
#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "VantrelKit/ToolDisplay/ToolDisplayRegistry.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vantrel {

namespace {

using ChatText::pixelFont;

} // namespace

// ---- typing indicator ----

ChatTypingIndicatorBubble::ChatTypingIndicatorBubble(ChatViewStyle style, bool reduceMotion, QWidget *parent)
    : QWidget(parent)
{
    Q_UNUSED(style); // the indicator looks the same in every style
    setFocusPolicy(Qt::NoFocus);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(2, 0, 2, 0);
    m_content = new QWidget(this);
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    m_dots = new TypingDots(reduceMotion, m_content);
    row->addWidget(m_dots);
    row->addWidget(ChatText::plainLabel(
        QStringLiteral("Vantrel is thinking\u2026"), pixelFont(13), ChatTheme::white(1, 0.5), m_content));
    outer->addWidget(m_content);
    outer->addStretch(1);
}

void ChatTypingIndicatorBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ChatPaint::roundedPanel(
        painter, QRectF(m_content->geometry()), 20, ChatTheme::typingIndicatorFill(), ChatTheme::white(1, 0.08), 0.5);
}

// ---- containers ----

ChatAssistantContainer::ChatAssistantContainer(QWidget *parent)
    : QWidget(parent)
{
    setMaximumWidth(560);
    setFocusPolicy(Qt::NoFocus);
}

void ChatAssistantContainer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ChatPaint::roundedPanel(painter, QRectF(rect()).adjusted(2, 0, -2, 0), 16,
        ChatTheme::assistantBubble(ReadableColors::isDark(palette())), ChatTheme::white(1, 0.08), 1);
}

ChatPendingToolsBubble::ChatPendingToolsBubble(QWidget *parent)
    : ChatAssistantContainer(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(14, 12, 14, 12);
    m_layout->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *star = new QLabel(this);
    star->setPixmap(
        ChatGlyphs::pixmap(QStringLiteral("sparkles"), 12, ChatColors::secondary(this), devicePixelRatioF()));
    header->addWidget(star);
    header->addWidget(
        ChatText::plainLabel(QStringLiteral("Working on it\u2026"), pixelFont(11), ChatColors::secondary(this), this));
    header->addStretch(1);
    m_layout->addLayout(header);
    setToolCalls({});
}

void ChatPendingToolsBubble::setToolCalls(const QList<chat::VantrelChatPendingToolCall> &calls)
{
    if (m_built && calls == m_calls)
        return;
    m_built = true;
    m_calls = calls;
    ++m_rebuilds;
    delete m_rows;
    m_rows = new QWidget(this);
    auto *rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    const QColor label = ChatColors::label(this);
    for (const auto &call : calls) {
        const auto summary = ToolDisplayRegistry::resolve(call.name, call.args, std::nullopt);
        auto *row = new ChatCardFrame(m_rows);
        auto *column = new QVBoxLayout(row);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(4);
        auto *heading = new QHBoxLayout;
        heading->setSpacing(8);
        heading->addWidget(
            ChatText::plainLabel(summary.emoji + QLatin1Char(' ') + summary.label, pixelFont(12), label, row), 1);
        auto *spinner = new BusySpinner(12, row);
        heading->addWidget(spinner);
        column->addLayout(heading);
        if (const auto line = summary.detailLine(); line && !line->isEmpty()) {
            QLabel *detail = ChatText::plainLabel(*line, ChatText::monoFont(11), ChatColors::secondary(this), row);
            detail->setWordWrap(true);
            detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2 + 2);
            column->addWidget(detail);
        }
        rows->addWidget(row);
    }
    m_layout->addWidget(m_rows);
}

ChatStreamingAssistantBubble::ChatStreamingAssistantBubble(chat::ChatMarkdownVariant variant, bool showsAssistantTrace,
    const ChatViewEnvironment *environment, QWidget *parent)
    : ChatAssistantContainer(parent)
    , m_body(new ChatAssistantTextBody(variant, showsAssistantTrace, environment, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->addWidget(m_body);
    m_body->setFillsWidth(true);
}

void ChatStreamingAssistantBubble::setText(const QString &text)
{
    m_body->setText(text);
}

} // namespace vantrel
