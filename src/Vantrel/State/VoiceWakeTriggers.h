#pragma once
// Cleaning a list of voice wake trigger words before it is stored or sent.

#include <QStringList>

namespace vantrel {

// Trimmed; sound-alikes of the product name folded to "vantrel"; empty entries dropped; at
// most 32 entries of at most 64 characters (grapheme clusters); the default list when nothing
// is left.
QStringList sanitizeVoiceWakeTriggers(const QStringList &triggers);
QStringList defaultVoiceWakeTriggers();

} // namespace vantrel
