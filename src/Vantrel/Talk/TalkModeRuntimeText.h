#pragma once
// Small text helpers that the talk-mode runtime's files share (its logs and its speech limits).

#include "VantrelKit/Text/GraphemeText.h"

#include <QString>

namespace vantrel::TalkModeRuntimeText {

// User-perceived characters.
inline qsizetype characterCount(const QString &text)
{
    return GraphemeText::count(text);
}

inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace vantrel::TalkModeRuntimeText
