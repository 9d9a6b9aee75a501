#include "Vantrel/Platform/SystemdUnitWords.h"

namespace vantrel::SystemdUnitWords {

QString quote(const QString &word, bool escapeDollar)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : word) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        if (escapeDollar && c == QLatin1Char('$'))
            out += QLatin1Char('$');
        if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

std::optional<QStringList> split(const QString &value, bool unescapeDollar)
{
    QStringList words;
    QString current;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (!quoted && c.isSpace()) {
            if (inWord)
                words << current;
            current.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        const QChar next = i + 1 < value.size() ? value.at(i + 1) : QChar();
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            ++i;
            current += next == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : next;
        } else if ((c == QLatin1Char('%') && next == QLatin1Char('%'))
            || (unescapeDollar && c == QLatin1Char('$') && next == QLatin1Char('$'))) {
            current += c;
            ++i;
        } else {
            current += c;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words << current;
    return words;
}

} // namespace vantrel::SystemdUnitWords
