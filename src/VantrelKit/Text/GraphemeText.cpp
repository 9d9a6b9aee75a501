#include "GraphemeText.h"

#include <QTextBoundaryFinder>

namespace vantrel::GraphemeText {

qsizetype count(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

QString prefix(const QString &text, qsizetype maxCount)
{
    if (maxCount <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    qsizetype position = 0;
    while (n < maxCount) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        position = next;
        ++n;
    }
    return text.left(position);
}

QString suffix(const QString &text, qsizetype maxCount)
{
    if (maxCount <= 0)
        return {};
    if (text.size() <= maxCount)
        return text; // never more characters than code units
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype n = 0;
    qsizetype position = text.size();
    while (n < maxCount) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0)
            return text;
        position = previous;
        ++n;
    }
    return text.mid(position);
}

} // namespace vantrel::GraphemeText
