#pragma once

#include "VantrelChatUI/ChatMarkdownRenderer.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace vantrel {

class ChatTextView;
class HTMLArtifactCard;
struct ChatViewEnvironment;

// Assistant text as thinking (italic) and reply segments, or an artifact card with the rest.
class ChatAssistantTextBody : public QWidget
{
    Q_OBJECT
public:
    ChatAssistantTextBody(chat::ChatMarkdownVariant variant, bool includesThinking,
        const ChatViewEnvironment *environment, QWidget *parent = nullptr);
    void setText(const QString &text);
    // The number of segment views shown (artifact card not counted).
    int segmentCount() const { return int(m_segments.size()); }
    bool hasArtifact() const { return m_artifact != nullptr; }
    // The text views take the whole width (a streaming reply).
    void setFillsWidth(bool fills);

protected:
    void changeEvent(QEvent *event) override;

private:
    chat::ChatMarkdownVariant m_variant;
    bool m_includesThinking;
    const ChatViewEnvironment *m_environment;
    QVBoxLayout *m_layout;
    QList<ChatTextView *> m_segments;
    QStringList m_segmentSources; // what each segment view shows
    HTMLArtifactCard *m_artifact = nullptr;
    QString m_artifactHtml;
    QString m_text;
    QColor m_textColor; // the label colour the segments were made in
    bool m_fillsWidth = false;
};

} // namespace vantrel
