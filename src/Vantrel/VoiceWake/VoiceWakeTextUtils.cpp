#include "VoiceWakeTextUtils.h"

namespace vantrel::VoiceWakeTextUtils {

namespace {

QList<std::pair<QString, TextRange>> tokenize(const QString &text)
{
    QList<std::pair<QString, TextRange>> tokens;
    for (const auto &[word, range] : WakeWordGate::splitWords(text)) {
        QString normalized = normalizeToken(word);
        if (!normalized.isEmpty())
            tokens.append({ std::move(normalized), range });
    }
    return tokens;
}

} // namespace

QString normalizeToken(const QString &word)
{
    return WakeWordGate::normalizeToken(word);
}

std::optional<TextRange> lastTriggerRange(const QString &transcript, const QStringList &triggers)
{
    const auto tokens = tokenize(transcript);
    const QList<QStringList> phrases = WakeWordGate::normalizeTriggers(triggers);
    if (tokens.isEmpty() || phrases.isEmpty())
        return std::nullopt;
    qsizetype bestStart = -1;
    TextRange best;
    for (const QStringList &phrase : phrases) {
        const qsizetype n = phrase.size();
        for (qsizetype j = 0; j + n <= tokens.size(); ++j) {
            bool equal = true;
            for (qsizetype k = 0; k < n && equal; ++k)
                equal = tokens.at(j + k).first == phrase.at(k);
            if (equal && j >= bestStart) {
                bestStart = j;
                const qsizetype from = tokens.at(j).second.start;
                best = { from, tokens.at(j + n - 1).second.end() - from };
            }
        }
    }
    if (bestStart < 0)
        return std::nullopt;
    return best;
}

std::optional<QString> textAfterLastTrigger(const QString &transcript, const QStringList &triggers)
{
    const auto range = lastTriggerRange(transcript, triggers);
    if (!range)
        return std::nullopt;
    return WakeWordGate::trimWhitespaceAndPunctuation(transcript.mid(range->end()));
}

bool startsWithTrigger(const QString &transcript, const QStringList &triggers)
{
    const auto tokens = tokenize(transcript);
    if (tokens.isEmpty())
        return false;
    for (const QStringList &phrase : WakeWordGate::normalizeTriggers(triggers)) {
        if (phrase.size() > tokens.size())
            continue;
        bool equal = true;
        for (qsizetype k = 0; k < phrase.size() && equal; ++k)
            equal = tokens.at(k).first == phrase.at(k);
        if (equal)
            return true;
    }
    return false;
}

std::optional<QString> triggerOnlyText(const QString &transcript, const QStringList &triggers, const TrimWake &trimWake)
{
    if (WakeWordGate::trimWhitespaceAndPunctuation(transcript).isEmpty())
        return std::nullopt;
    if (!WakeWordGate::matchesTextOnly(transcript, triggers))
        return std::nullopt;
    const auto after = textAfterLastTrigger(transcript, triggers);
    const QString rest = after ? *after : trimWake(transcript, triggers);
    if (!rest.isEmpty())
        return std::nullopt;
    if (const auto range = lastTriggerRange(transcript, triggers))
        return WakeWordGate::trimWhitespaceAndPunctuation(transcript.mid(range->start, range->length));
    return WakeWordGate::trimWhitespaceAndPunctuation(transcript);
}

QString plainCommandText(const QString &transcript, const QStringList &triggers)
{
    if (const auto after = textAfterLastTrigger(transcript, triggers))
        return *after;
    return WakeWordGate::stripWake(transcript, triggers);
}

} // namespace vantrel::VoiceWakeTextUtils
