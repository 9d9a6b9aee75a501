#pragma once
// A pronunciation for a word the speech recognizer's dictionary does not know, derived from its
// spelling with English letter-to-sound rules, in the phones of the US-English acoustic model
// (the CMU set: "AA", "AE", ... "ZH").
//
// The rules: the word is lower-cased and read left to right, longest letter group first
// ("tch", "igh", "tion", "ch", "sh", "th", "ph", "ck", "ng", "qu", vowel pairs such as "ee",
// "oo", "ai", and vowel + "r" such as "er", "ar"); "a" and "o" before "tion" are long;
// doubled consonants sound once; "c" and "g"
// soften before "e", "i" and "y" ("c" always, "g" only for "ge"/"gi" at the word's end); a
// final "e" after a consonant is silent and makes the vowel before that consonant long
// ("vane", "line"); "y" is a consonant before a vowel and a vowel elsewhere. A word without a
// vowel sound ("tts", "xkcd") is spelled out letter by letter, as people say acronyms.
// It is a guess, good enough for names the user types as triggers; a real dictionary entry
// always wins over it. Since spelling leaves vowels open, variants() adds the common other
// reading: "a" as in "father" (AA for AE), and the short vowels after the first one reduced
// to a schwa (AH for EH and IH), as in unstressed syllables: "vantrel" is V AE N T R EH L and
// V AA N T R AH L.

#include <QString>
#include <QStringList>

namespace vantrel::SpeechPronunciation {

// The phones, separated by single blanks; empty when the word has no letters a-z.
QString derive(const QString &word);
// derive() first, then the other reading when it differs; empty when derive() is.
QStringList variants(const QString &word);
// The word as dictionaries store it: lower-case letters, digits and apostrophes only.
QString dictionaryForm(const QString &word);
// The phones of the US-English model.
const QStringList &phoneSet();

} // namespace vantrel::SpeechPronunciation
