#include "TextSupport.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <cmath>

namespace vantrel {

qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QString leftGraphemes(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype end = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
        ++seen;
    }
    return text.left(end);
}

namespace TextSummarySupport {

std::optional<QString> summarizeLastLine(const QString &text, int maxLength)
{
    static const QRegularExpression lineBreaks(QStringLiteral("\\r\\n|[\\n\\v\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList lines = text.split(lineBreaks, Qt::SkipEmptyParts);
    QString last;
    for (const auto &line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            last = trimmed;
    }
    if (last.isEmpty())
        return std::nullopt;
    last.replace(whiteSpace, QStringLiteral(" "));
    const qsizetype limit = std::max(1, maxLength);
    if (graphemeCount(last) > limit)
        return leftGraphemes(last, limit - 1) + QChar(0x2026);
    return last;
}

} // namespace TextSummarySupport

namespace DurationFormattingSupport {

QString conciseDuration(qint64 ms)
{
    if (ms < 1000)
        return QString::number(ms) + QStringLiteral("ms");
    const double s = double(ms) / 1000.0;
    auto whole = [](double v) { return QString::number(qint64(std::round(v))); };
    if (s < 60)
        return whole(s) + QLatin1Char('s');
    if (s / 60 < 60)
        return whole(s / 60) + QLatin1Char('m');
    if (s / 3600 < 48)
        return whole(s / 3600) + QLatin1Char('h');
    return whole(s / 86400) + QLatin1Char('d');
}

} // namespace DurationFormattingSupport
} // namespace vantrel
