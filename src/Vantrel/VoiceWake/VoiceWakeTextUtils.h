#pragma once
// Word-level trigger helpers on plain transcripts without timing: where the last trigger is,
// what follows it, whether a transcript begins with one or is nothing but one. Words compare
// as the wake-word gate compares them.

#include "WakeWordGate.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vantrel::VoiceWakeTextUtils {

QString normalizeToken(const QString &word);
// The range of the last trigger occurrence (whole words); at the same start word the trigger
// later in the list wins.
std::optional<TextRange> lastTriggerRange(const QString &transcript, const QStringList &triggers);
// The text after the last trigger, trimmed; none when no trigger occurs, empty when the
// trigger was the last thing said.
std::optional<QString> textAfterLastTrigger(const QString &transcript, const QStringList &triggers);
bool startsWithTrigger(const QString &transcript, const QStringList &triggers);
using TrimWake = std::function<QString(const QString &text, const QStringList &triggers)>;
// The trigger as spoken when the transcript is a trigger and nothing after it.
std::optional<QString> triggerOnlyText(
    const QString &transcript, const QStringList &triggers, const TrimWake &trimWake);
// The command of a transcript without timing: the text after the last trigger, or, when no
// trigger occurs as whole words, the transcript with the triggers removed.
QString plainCommandText(const QString &transcript, const QStringList &triggers);

} // namespace vantrel::VoiceWakeTextUtils
