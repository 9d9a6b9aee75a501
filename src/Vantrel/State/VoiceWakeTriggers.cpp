#include "VoiceWakeTriggers.h"

#include "VantrelKit/Text/GraphemeText.h"

#include <QRegularExpression>

namespace vantrel {

namespace {

constexpr int maxTriggers = 32;
constexpr int maxTriggerLength = 64;

QString productNameInCaseOf(const QString &word)
{
    if (word == word.toUpper())
        return QStringLiteral("VANTREL");
    const QString rest = word.mid(1);
    if (!word.isEmpty() && word.at(0).isUpper() && rest == rest.toLower())
        return QStringLiteral("Vantrel");
    return QStringLiteral("vantrel");
}

} // namespace

const QStringList &vantrelAliasTokens()
{
    static const QStringList tokens { QStringLiteral("vantrel"), QStringLiteral("vantrell"), QStringLiteral("vantral"),
        QStringLiteral("vontrel"), QStringLiteral("vantril"), QStringLiteral("fantrel"), QStringLiteral("vantrol"),
        QStringLiteral("vanterel") };
    return tokens;
}

QStringList defaultVoiceWakeTriggers()
{
    return { QStringLiteral("vantrel") };
}

QString canonicalizeVoiceWakePhrase(const QString &phrase)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QStringList words = phrase.split(whiteSpace, Qt::SkipEmptyParts);
    for (QString &word : words) {
        if (vantrelAliasTokens().contains(word.toLower()))
            word = productNameInCaseOf(word);
    }
    return words.join(QLatin1Char(' '));
}

QStringList sanitizeVoiceWakeTriggers(const QStringList &triggers)
{
    QStringList out;
    for (const auto &raw : triggers) {
        const QString phrase = canonicalizeVoiceWakePhrase(raw.trimmed());
        if (phrase.isEmpty())
            continue;
        out << GraphemeText::prefix(phrase, maxTriggerLength);
        if (out.size() == maxTriggers)
            break;
    }
    return out.isEmpty() ? defaultVoiceWakeTriggers() : out;
}

} // namespace vantrel
