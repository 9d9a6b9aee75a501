#include "Vantrel/Chat/Widgets/ChatAssistantTextBody.h"

#include "Vantrel/Chat/ChatHtmlArtifact.h"
#include "Vantrel/Chat/Widgets/ChatTextView.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "Vantrel/Chat/Widgets/HTMLArtifactCard.h"
#include "VantrelChatUI/AssistantTextParser.h"

#include <QVBoxLayout>

namespace vantrel {

ChatAssistantTextBody::ChatAssistantTextBody(
    chat::ChatMarkdownVariant variant, bool includesThinking, const ChatViewEnvironment *environment, QWidget *parent)
    : QWidget(parent)
    , m_variant(variant)
    , m_includesThinking(includesThinking)
    , m_environment(environment)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
}

void ChatAssistantTextBody::setText(const QString &text)
{
    if (text == m_text && (!m_segments.isEmpty() || m_artifact))
        return;
    m_text = text;
    const auto artifact = ChatHtmlArtifact::detect(text);
    const QString body = artifact ? artifact->remainingText : text;
    QList<chat::AssistantTextSegment> segments;
    if (!artifact || !body.isEmpty())
        segments = chat::AssistantTextParser::segments(body, m_includesThinking);
    // Segment views are reused in place while a reply streams; extra ones go.
    while (m_segments.size() > segments.size()) {
        delete m_segments.takeLast();
        m_segmentSources.removeLast();
    }
    const QColor color = ChatColors::label(this);
    if (color != m_textColor) {
        // Made in another palette's colour (before this body reached its window): made again.
        m_textColor = color;
        for (QString &source : m_segmentSources)
            source.clear();
    }
    for (int i = 0; i < segments.size(); ++i) {
        if (i == m_segments.size()) {
            auto *view = new ChatTextView(m_environment, this);
            view->setFillsWidth(m_fillsWidth);
            m_layout->insertWidget(i, view);
            m_segments.append(view);
            m_segmentSources.append(QString());
        }
        const bool italic = !artifact && segments[i].kind == chat::AssistantTextSegment::Kind::thinking;
        // While a reply streams only its last segment changes: the others keep their documents.
        const QString source = (italic ? QStringLiteral("i:") : QStringLiteral("r:")) + segments[i].text;
        if (m_segmentSources.at(i) == source)
            continue;
        m_segmentSources[i] = source;
        m_segments.at(i)->setMarkdown(segments[i].text, chat::ChatMarkdownContext::assistant, m_variant,
            ChatText::pixelFont(14, QFont::Normal, italic), color);
    }
    if (artifact && (!m_artifact || m_artifactHtml != artifact->html)) {
        delete m_artifact;
        m_artifact = new HTMLArtifactCard(artifact->title, artifact->html, m_environment, this);
        m_artifactHtml = artifact->html;
        m_layout->addWidget(m_artifact);
    } else if (!artifact && m_artifact) {
        delete m_artifact;
        m_artifact = nullptr;
        m_artifactHtml.clear();
    }
}

void ChatAssistantTextBody::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The reply's colour is the palette's: a body built before its window's palette reached
    // it takes the right one now.
    if (event->type() == QEvent::PaletteChange && ChatColors::label(this) != m_textColor && !m_text.isEmpty()) {
        const QString text = m_text;
        m_text.clear();
        setText(text);
    }
}

void ChatAssistantTextBody::setFillsWidth(bool fills)
{
    m_fillsWidth = fills;
    for (ChatTextView *view : std::as_const(m_segments))
        view->setFillsWidth(fills);
}

} // namespace vantrel
