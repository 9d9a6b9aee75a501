#pragma once

#include <QString>

#include <optional>

namespace vantrel::TalkPromptBuilder {

// The message sent for a spoken transcript: the talk-mode instruction, the optional voice
// directive hint and interruption note, a blank line, then the transcript unchanged.
QString build(const QString &transcript, std::optional<double> interruptedAtSeconds, bool includeVoiceDirectiveHint);

} // namespace vantrel::TalkPromptBuilder
