#pragma once
// Plays a voice wake chime: nothing, a named system sound, or the user's own file (its
// "bookmark" is the chosen file's path as UTF-8 bytes). Never fails visibly: an unknown name
// or a missing or unplayable file gives silence and no log line.

#include "Vantrel/State/VoiceWakeChime.h"

#include <QString>

#include <optional>

namespace vantrel::VoiceWakeChimePlayer {

// Reasons: "voicewake.trigger", "voicewake.send", "overlay.send", "ptt.trigger", ...
void play(const VoiceWakeChime &chime, const std::optional<QString> &reason = std::nullopt);

} // namespace vantrel::VoiceWakeChimePlayer
