#pragma once
// The wake-word gate: from one recognition result's timed words, whether the user spoke a
// trigger phrase, paused, and went on speaking; and which words are the command. Pure and
// free of the app's settings, audio and gateway: the runtime and the voice settings' live
// test call it with the same configuration.
//
// Words compare in one normalised form: white space and punctuation trimmed from both ends,
// full Unicode lower case, canonical composition (NFC), and the sound-alikes of the product
// name read as "vantrel".

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

struct SpeechWordSegment;

// A character range of a transcript (UTF-16 positions).
struct TextRange
{
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end() const { return start + length; }
    bool operator==(const TextRange &) const = default;
};

struct WakeWordSegment
{
    QString text; // as recognised: may carry capitals and punctuation
    double start = 0; // seconds from the start of the recognition run
    double duration = 0;
    std::optional<TextRange> range; // where `text` lies in the transcript, when known

    double end() const { return start + duration; }
    bool operator==(const WakeWordSegment &) const = default;
};

struct WakeWordGateConfig
{
    QStringList triggers;
    double minPostTriggerGap = 0.45; // seconds of silence after the trigger's last word
    int minCommandLength = 1; // user-perceived characters
};

struct WakeWordGateMatch
{
    double triggerEndTime = 0;
    double postGap = 0;
    QString command;
    bool operator==(const WakeWordGateMatch &) const = default;
};

namespace WakeWordGate {

// The last trigger spoken with a long enough pause after it and a long enough command.
std::optional<WakeWordGateMatch> match(const QList<WakeWordSegment> &segments, const WakeWordGateConfig &config);
// The words starting after the trigger's end (by more than 1 ms), as recognised, joined by
// blanks and trimmed of white space and punctuation.
QString commandText(const QList<WakeWordSegment> &segments, double triggerEndTime);
// Whether the text holds any trigger phrase anywhere (a plain substring of normalised words).
bool matchesTextOnly(const QString &text, const QStringList &triggers);
// The text without the first occurrence of each trigger phrase, trimmed.
QString stripWake(const QString &text, const QStringList &triggers);

// One word's normalised form; empty when the word is only white space and punctuation.
QString normalizeToken(const QString &word);
// The words of a text, normalised and joined by single blanks.
QString normalizePhrase(const QString &text);
// The normalised words of each trigger phrase; phrases with no word left are skipped.
QList<QStringList> normalizeTriggers(const QStringList &triggers);
// White space, line breaks (U+0009 to U+000D, U+0085, category Z) and punctuation (category P).
bool isWhitespaceOrPunctuation(char32_t c);
bool isWhitespace(char32_t c);
// The text without white space and punctuation at either end.
QString trimWhitespaceAndPunctuation(const QString &text);
// Each maximal run of non-white-space characters, with its range.
QList<std::pair<QString, TextRange>> splitWords(const QString &text);

} // namespace WakeWordGate

namespace WakeWordSpeechSegments {
// The recognizer's words as gate segments (frames of 10 ms), with their ranges in the
// transcript the recognizer joined them into (single blanks).
QList<WakeWordSegment> from(const QList<SpeechWordSegment> &words, const QString &transcript);
} // namespace WakeWordSpeechSegments

} // namespace vantrel
