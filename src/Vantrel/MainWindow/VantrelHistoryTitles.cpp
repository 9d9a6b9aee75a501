#include "VantrelHistoryTitles.h"

#include "VantrelKit/Text/GraphemeText.h"

#include <QRegularExpression>
#include <QTextDocument>

#include <cmath>

namespace vantrel::VantrelHistoryTitles {

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QRegularExpression pattern(const QString &source)
{
    // Unicode classes for \s and \d, as the rules are written for.
    return QRegularExpression(source, QRegularExpression::UseUnicodePropertiesOption);
}

QString removeFirst(QString text, const QRegularExpression &re)
{
    const QRegularExpressionMatch match = re.match(text);
    if (match.hasMatch())
        text.remove(match.capturedStart(), match.capturedLength());
    return text;
}

QString removeAll(QString text, const QRegularExpression &re)
{
    for (;;) {
        const QRegularExpressionMatch match = re.match(text);
        if (!match.hasMatch() || match.capturedLength() == 0)
            return text;
        text.remove(match.capturedStart(), match.capturedLength());
    }
}

} // namespace

QString trimmed(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto trim = [](QChar c) { return isBlank(c) || isLineBreak(c); };
    while (start < end && trim(text[start]))
        ++start;
    while (end > start && trim(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

bool looksLikeMetadata(const QString &text)
{
    const QString t = trimmed(text).toLower();
    if (t.startsWith(QLatin1String("sender (untrusted")) || t.startsWith(QLatin1String("sender(untrusted"))
        || t.startsWith(QLatin1String("conversation info (untrusted")))
        return true;
    if (t.startsWith(QLatin1String("thread starter")) && t.contains(QLatin1String("untrusted")))
        return true;
    if (t.startsWith(QLatin1String("forwarded message")) && t.contains(QLatin1String("untrusted")))
        return true;
    return t.startsWith(QLatin1String("system:")) || t.startsWith(QLatin1String("```json"))
        || t.startsWith(QLatin1String("[202"));
}

QString cleanMetadata(const QString &text)
{
    if (looksLikeMetadata(text))
        return {};
    static const QRegularExpression untrustedLabel = pattern(QStringLiteral(R"([A-Za-z ]+\(untrusted[^)]*\)\s*:.*)"));
    static const QRegularExpression weekdayStamp
        = pattern(QStringLiteral(R"(^\s*\[[A-Za-z]{3}\s+\d{4}-\d{2}-\d{2}\s+\d{2}:\d{2}\s+[A-Z]{2,5}\]\s*)"));
    static const QRegularExpression isoStamp
        = pattern(QStringLiteral(R"(^\s*\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z?\]\s*)"));
    static const QRegularExpression jsonBlock = pattern(QStringLiteral(R"(```json[\s\S]*?(```|$))"));
    static const QRegularExpression systemLine = pattern(QStringLiteral(R"(^\s*System:\s*)"));
    QString out = removeAll(text, untrustedLabel);
    out = removeFirst(out, weekdayStamp);
    out = removeFirst(out, isoStamp);
    out = removeAll(out, jsonBlock);
    out = removeFirst(out, systemLine);
    return trimmed(out);
}

bool looksLikeUsername(const QString &text)
{
    const QString t = trimmed(text);
    if (t.contains(u' '))
        return false;
    if (GraphemeText::count(t) >= 30)
        return false;
    static const QRegularExpression letterThenDigit = pattern(QStringLiteral(R"([a-zA-Z].*\d)"));
    return letterThenDigit.match(t).hasMatch();
}

QString truncateTitle(const QString &text, int maxLength)
{
    QString line = text;
    QStringList pieces;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text[i])) {
            pieces << text.mid(from, i - from);
            from = i + 1;
        }
    }
    for (const QString &piece : std::as_const(pieces)) {
        if (!trimmedBlanks(piece).isEmpty()) {
            line = piece;
            break;
        }
    }
    line = trimmed(line);
    if (GraphemeText::count(line) <= maxLength)
        return line;
    QString head = GraphemeText::prefix(line, maxLength);
    const qsizetype blank = head.lastIndexOf(u' ');
    if (blank >= 0)
        head.truncate(blank);
    return head + QChar(0x2026);
}

QString markdownAsPlainText(const QString &text)
{
    static const QRegularExpression markup(QStringLiteral("[*_`#\\[~>|\\\\]"));
    if (!text.contains(markup))
        return text;
    QTextDocument document;
    document.setMarkdown(text, QTextDocument::MarkdownDialectGitHub);
    return document.toPlainText();
}

QString friendlyName(const chat::VantrelChatSessionEntry &entry)
{
    const auto candidate = [](const std::optional<QString> &field) -> std::optional<QString> {
        if (!field || field->isEmpty())
            return std::nullopt;
        const QString c = trimmed(markdownAsPlainText(cleanMetadata(*field)));
        if (c.isEmpty() || looksLikeUsername(c))
            return std::nullopt;
        return truncateTitle(c, 200);
    };
    // A name the user gave (History's Rename stores it as the display name) wins over the
    // title the gateway derived, one word or several.
    if (auto title = candidate(entry.displayName))
        return *title;
    if (auto title = candidate(entry.derivedTitle))
        return *title;
    if (auto title = candidate(entry.subject))
        return *title;
    if (entry.key.contains(u':') && entry.key.section(u':', 0, 0).toLower() == QLatin1String("telegram"))
        return QStringLiteral("Telegram Chat");
    return QStringLiteral("Chat");
}

QString relativeTime(double timestamp, const QDateTime &now)
{
    const double seconds = timestamp > 1e12 ? timestamp / 1000.0 : timestamp;
    const double delta = seconds - double(now.toMSecsSinceEpoch()) / 1000.0;
    const bool future = delta > 0;
    const double span = std::fabs(delta);
    struct Unit
    {
        double seconds;
        const char *name;
    };
    // Abbreviated units, largest first; a span is told in the largest unit it fills.
    static constexpr Unit units[] = { { 365.0 * 86400, "yr." }, { 30.0 * 86400, "mo." }, { 7.0 * 86400, "wk." },
        { 86400, "day" }, { 3600, "hr." }, { 60, "min." }, { 1, "sec." } };
    QString amount;
    for (const Unit &unit : units) {
        if (span >= unit.seconds || unit.seconds == 1) {
            const auto count = qint64(std::floor(span / unit.seconds));
            QString name = QString::fromLatin1(unit.name);
            if (name == QLatin1String("day") && count != 1)
                name = QStringLiteral("days");
            amount = QStringLiteral("%1 %2").arg(count).arg(name);
            break;
        }
    }
    return future ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

} // namespace vantrel::VantrelHistoryTitles
