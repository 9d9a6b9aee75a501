#include "GatewayUnit.h"

namespace vantrel::devtool {

QString quoteUnitWord(const QString &word, bool escapeDollar)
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

std::optional<QStringList> splitUnitWords(const QString &value, bool unescapeDollar)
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
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            current += next == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : next;
        } else if (c == QLatin1Char('%') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char('%')) {
            current += c;
            ++i;
        } else if (unescapeDollar && c == QLatin1Char('$') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char('$')) {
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

QByteArray GatewayUnit::render() const
{
    QStringList exec;
    for (const QString &word : execStart)
        exec << quoteUnitWord(word, true);
    QString text;
    text += QStringLiteral("[Unit]\nDescription=") + description + QStringLiteral("\nAfter=network.target\n\n");
    text += QStringLiteral("[Service]\nType=simple\nExecStart=") + exec.join(QLatin1Char(' ')) + QLatin1Char('\n');
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        text += QStringLiteral("Environment=") + quoteUnitWord(it.key() + QLatin1Char('=') + it.value(), false)
                + QLatin1Char('\n');
    if (!standardOutput.isEmpty())
        text += QStringLiteral("StandardOutput=append:") + standardOutput + QLatin1Char('\n');
    if (!standardError.isEmpty())
        text += QStringLiteral("StandardError=append:") + standardError + QLatin1Char('\n');
    text += QStringLiteral("Restart=on-failure\nRestartSec=2\n\n[Install]\nWantedBy=default.target\n");
    return text.toUtf8();
}

std::optional<GatewayUnit> GatewayUnit::parse(const QByteArray &bytes)
{
    GatewayUnit unit;
    bool sawExec = false;
    for (const QString &raw : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char('[')) || eq < 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (key == QLatin1String("Description")) {
            unit.description = value;
        } else if (key == QLatin1String("ExecStart")) {
            const auto words = splitUnitWords(value, true);
            if (!words || words->isEmpty())
                return std::nullopt;
            unit.execStart = *words;
            sawExec = true;
        } else if (key == QLatin1String("Environment")) {
            const auto words = splitUnitWords(value, false);
            if (!words)
                return std::nullopt;
            for (const QString &assignment : *words) {
                const qsizetype at = assignment.indexOf(QLatin1Char('='));
                if (at > 0)
                    unit.environment.insert(assignment.left(at), assignment.mid(at + 1));
            }
        } else if (key == QLatin1String("StandardOutput") && value.startsWith(QLatin1String("append:"))) {
            unit.standardOutput = value.mid(7);
        } else if (key == QLatin1String("StandardError") && value.startsWith(QLatin1String("append:"))) {
            unit.standardError = value.mid(7);
        }
    }
    if (!sawExec)
        return std::nullopt;
    return unit;
}

} // namespace vantrel::devtool
