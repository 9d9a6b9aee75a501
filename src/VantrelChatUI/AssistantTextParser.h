#pragma once
// Splits assistant text into thinking and response segments at its think and final tags.
// Tolerant of sloppy markup: tags match without regard to case or diacritics, may carry
// attributes or be self-closing; an unterminated tag ends the parse.

#include <QList>
#include <QString>
#include <QUuid>

namespace vantrel::chat {

struct AssistantTextSegment
{
    enum class Kind { thinking, response };
    QUuid id = QUuid::createUuid();
    Kind kind = Kind::response;
    QString text; // trimmed, never empty
};

namespace AssistantTextParser {
QList<AssistantTextSegment> segments(const QString &text, bool includeThinking);
// The text a reader sees when thinking is hidden: the response segments, a blank line between
// them. A text without think or final tags comes back unchanged.
QString responseText(const QString &text);
} // namespace AssistantTextParser

} // namespace vantrel::chat
