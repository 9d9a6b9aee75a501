#pragma once
// The cards of a tool call (its summary and detail line) and of a tool's result, inside a
// message bubble when the assistant's trace shows. Tool text is plain text, selectable.

#include "Vantrel/Chat/Widgets/ChatCardFrame.h"
#include "VantrelChatUI/ChatMessageRecords.h"

#include <optional>

class QLabel;
class QToolButton;

namespace vantrel {

class ToolCallCard : public ChatCardFrame
{
    Q_OBJECT
public:
    ToolCallCard(const chat::VantrelChatMessageContent &content, const QColor &textColor, QWidget *parent = nullptr);
};

// A tool's output, formatted, collapsed to eight lines with a button to expand it.
class ToolResultCard : public ChatCardFrame
{
    Q_OBJECT
public:
    ToolResultCard(const QString &title, const QString &text, bool isUser, const std::optional<QString> &toolName,
        const QColor &textColor, QWidget *parent = nullptr);
    bool isExpanded() const { return m_expanded; }
    // Whether the card shows anything (a result formatting to nothing shows nothing).
    bool isEmptyResult() const { return m_formatted.isEmpty(); }
    void toggleExpanded();

private:
    void refresh();
    QString m_formatted;
    bool m_expanded = false;
    QLabel *m_text = nullptr;
    QToolButton *m_toggle = nullptr;
};

} // namespace vantrel
