#include "TextSupport.h"

#include "VantrelKit/Text/GraphemeText.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace vantrel {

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
    if (GraphemeText::count(last) > limit)
        return GraphemeText::prefix(last, limit - 1) + QChar(0x2026);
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
namespace PathDisplaySupport {

QString abbreviatingHome(const QString &path, const QString &home)
{
    QString base = home.isEmpty() ? QDir::homePath() : home;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty() || base == QLatin1String("/"))
        return path;
    if (path == base)
        return QStringLiteral("~");
    if (path.startsWith(base + QLatin1Char('/')))
        return QStringLiteral("~/") + path.mid(base.size() + 1);
    return path;
}

} // namespace PathDisplaySupport

} // namespace vantrel
