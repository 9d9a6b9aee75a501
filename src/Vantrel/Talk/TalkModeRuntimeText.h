#pragma once
// Small text helpers that the talk-mode runtime's files share (its logs and its speech limits).

#include <QString>
#include <QTextBoundaryFinder>

namespace vantrel::TalkModeRuntimeText {

// User-perceived characters.
inline qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace vantrel::TalkModeRuntimeText
