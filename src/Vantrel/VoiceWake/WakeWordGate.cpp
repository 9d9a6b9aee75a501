#include "WakeWordGate.h"

#include "Vantrel/Platform/SpeechRecognizer.h"
#include "Vantrel/State/VoiceWakeTriggers.h"

#include "VantrelKit/Text/GraphemeText.h"

#include <QStringView>

#include <algorithm>

namespace vantrel {

namespace {

char32_t codePointAt(const QString &text, qsizetype i, qsizetype *width)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *width = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *width = 1;
    return c.unicode();
}

char32_t codePointBefore(const QString &text, qsizetype end, qsizetype *width)
{
    const QChar c = text.at(end - 1);
    if (c.isLowSurrogate() && end >= 2 && text.at(end - 2).isHighSurrogate()) {
        *width = 2;
        return QChar::surrogateToUcs4(text.at(end - 2), c);
    }
    *width = 1;
    return c.unicode();
}

struct Token
{
    QString normalized;
    double start = 0;
    double end = 0;
};

} // namespace

namespace WakeWordGate {

bool isWhitespace(char32_t c)
{
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool isWhitespaceOrPunctuation(char32_t c)
{
    if (isWhitespace(c))
        return true;
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

QString trimWhitespaceAndPunctuation(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    qsizetype width = 1;
    while (begin < end && isWhitespaceOrPunctuation(codePointAt(text, begin, &width)))
        begin += width;
    while (end > begin && isWhitespaceOrPunctuation(codePointBefore(text, end, &width)))
        end -= width;
    return text.mid(begin, end - begin);
}

QList<std::pair<QString, TextRange>> splitWords(const QString &text)
{
    QList<std::pair<QString, TextRange>> words;
    qsizetype i = 0;
    qsizetype wordStart = -1;
    while (i < text.size()) {
        qsizetype width = 1;
        const bool space = isWhitespace(codePointAt(text, i, &width));
        if (space && wordStart >= 0) {
            words.append({ text.mid(wordStart, i - wordStart), { wordStart, i - wordStart } });
            wordStart = -1;
        } else if (!space && wordStart < 0) {
            wordStart = i;
        }
        i += width;
    }
    if (wordStart >= 0)
        words.append({ text.mid(wordStart), { wordStart, text.size() - wordStart } });
    return words;
}

QString normalizeToken(const QString &word)
{
    const QString lowered = trimWhitespaceAndPunctuation(word).toLower().normalized(QString::NormalizationForm_C);
    if (vantrelAliasTokens().contains(lowered))
        return QStringLiteral("vantrel");
    return lowered;
}

QString normalizePhrase(const QString &text)
{
    QStringList out;
    for (const auto &[word, range] : splitWords(text)) {
        const QString token = normalizeToken(word);
        if (!token.isEmpty())
            out << token;
    }
    return out.join(QLatin1Char(' '));
}

QList<QStringList> normalizeTriggers(const QStringList &triggers)
{
    QList<QStringList> out;
    for (const QString &trigger : triggers) {
        QStringList tokens;
        for (const auto &[word, range] : splitWords(trigger)) {
            const QString token = normalizeToken(word);
            if (!token.isEmpty())
                tokens << token;
        }
        if (!tokens.isEmpty())
            out << tokens;
    }
    return out;
}

std::optional<WakeWordGateMatch> match(const QList<WakeWordSegment> &segments, const WakeWordGateConfig &config)
{
    const QList<QStringList> triggers = normalizeTriggers(config.triggers);
    if (triggers.isEmpty())
        return std::nullopt;
    QList<Token> tokens;
    for (const WakeWordSegment &segment : segments) {
        // A segment is one word: its whole text is one token.
        QString normalized = normalizeToken(segment.text);
        if (!normalized.isEmpty())
            tokens.append({ std::move(normalized), segment.start, segment.end() });
    }
    const qsizetype count = tokens.size();
    qsizetype bestStart = -1;
    double bestEnd = 0;
    double bestGap = 0;
    for (const QStringList &trigger : triggers) {
        const qsizetype n = trigger.size();
        if (n >= count)
            continue;
        for (qsizetype j = 0; j + n < count; ++j) {
            bool equal = true;
            for (qsizetype k = 0; k < n && equal; ++k)
                equal = tokens.at(j + k).normalized == trigger.at(k);
            if (!equal)
                continue;
            const double gap = tokens.at(j + n).start - tokens.at(j + n - 1).end;
            if (gap < config.minPostTriggerGap)
                continue;
            // The trigger spoken last wins; at the same word, the one listed first.
            if (j > bestStart) {
                bestStart = j;
                bestEnd = tokens.at(j + n - 1).end;
                bestGap = gap;
            }
        }
    }
    if (bestStart < 0)
        return std::nullopt;
    const QString command = trimWhitespaceAndPunctuation(commandText(segments, bestEnd));
    if (GraphemeText::count(command) < config.minCommandLength)
        return std::nullopt;
    return WakeWordGateMatch { bestEnd, bestGap, command };
}

QString commandText(const QList<WakeWordSegment> &segments, double triggerEndTime)
{
    const double threshold = triggerEndTime + 0.001;
    QStringList words;
    for (const WakeWordSegment &segment : segments) {
        if (segment.start >= threshold && !normalizeToken(segment.text).isEmpty())
            words << segment.text;
    }
    return trimWhitespaceAndPunctuation(words.join(QLatin1Char(' ')));
}

bool matchesTextOnly(const QString &text, const QStringList &triggers)
{
    if (text.isEmpty())
        return false;
    const QString normalized = normalizePhrase(text);
    return std::any_of(triggers.cbegin(), triggers.cend(), [&](const QString &trigger) {
        const QString phrase = normalizePhrase(trigger);
        return !phrase.isEmpty() && normalized.contains(phrase);
    });
}

QString stripWake(const QString &text, const QStringList &triggers)
{
    QList<std::pair<QString, TextRange>> tokens;
    for (const auto &[word, range] : splitWords(text)) {
        QString normalized = normalizeToken(word);
        if (!normalized.isEmpty())
            tokens.append({ std::move(normalized), range });
    }
    if (tokens.isEmpty())
        return trimWhitespaceAndPunctuation(text);
    // Each character inside any matched span is removed once, however the spans overlap.
    QList<bool> removed(text.size(), false);
    for (const QStringList &trigger : normalizeTriggers(triggers)) {
        const qsizetype n = trigger.size();
        for (qsizetype j = 0; j + n <= tokens.size(); ++j) {
            bool equal = true;
            for (qsizetype k = 0; k < n && equal; ++k)
                equal = tokens.at(j + k).first == trigger.at(k);
            if (!equal)
                continue;
            const qsizetype from = tokens.at(j).second.start;
            const qsizetype to = tokens.at(j + n - 1).second.end();
            for (qsizetype i = from; i < to; ++i)
                removed[i] = true;
            break;
        }
    }
    QString rest;
    rest.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!removed.at(i))
            rest.append(text.at(i));
    }
    return trimWhitespaceAndPunctuation(rest);
}

} // namespace WakeWordGate

namespace WakeWordSpeechSegments {

QList<WakeWordSegment> from(const QList<SpeechWordSegment> &words, const QString &transcript)
{
    QList<WakeWordSegment> out;
    qsizetype searchFrom = 0;
    for (const SpeechWordSegment &word : words) {
        WakeWordSegment segment;
        segment.text = word.word;
        segment.start = word.startSeconds();
        segment.duration = word.endSeconds() - word.startSeconds();
        const qsizetype at = word.word.isEmpty() ? -1 : transcript.indexOf(word.word, searchFrom);
        if (at >= 0) {
            segment.range = TextRange { at, word.word.size() };
            searchFrom = at + word.word.size();
        }
        out.append(std::move(segment));
    }
    return out;
}

} // namespace WakeWordSpeechSegments

} // namespace vantrel
