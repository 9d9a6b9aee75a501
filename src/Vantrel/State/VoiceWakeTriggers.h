#pragma once
// Cleaning a list of voice wake trigger words before it is stored or sent.

#include <QStringList>

namespace vantrel {

// The product name and the spellings recognisers commonly hear for it, lower case. Every word
// comparison of voice wake (the wake-word gate and the text helpers) reads these as "vantrel".
const QStringList &vantrelAliasTokens();

// Trimmed; sound-alikes of the product name replaced by it (in the word's casing); inner white
// space collapsed; empty entries dropped; at most 32 entries of at most 64 characters
// (grapheme clusters); the default list when nothing is left.
QStringList sanitizeVoiceWakeTriggers(const QStringList &triggers);
// One phrase: words split at white space and joined by single blanks, each sound-alike of the
// product name replaced by "vantrel", "Vantrel" or "VANTREL" after the word's own casing.
QString canonicalizeVoiceWakePhrase(const QString &phrase);
QStringList defaultVoiceWakeTriggers();

} // namespace vantrel
