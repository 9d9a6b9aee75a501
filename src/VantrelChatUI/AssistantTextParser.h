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
} // namespace AssistantTextParser

} // namespace vantrel::chat
