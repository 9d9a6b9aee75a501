#pragma once
// The phase of talk mode as the overlay draws it and the gateway hears it, and why speech
// output is stopped.

#include <QString>

namespace vantrel {

enum class TalkModePhase { idle, listening, thinking, speaking };

// userTap: the user cut the reply short on the orb (listening resumes); speech: the user talked
// over it (its position is remembered for the next prompt); manual: talk mode is stopping.
enum class TalkStopReason { userTap, speech, manual };

inline QString talkModePhaseName(TalkModePhase phase)
{
    switch (phase) {
    case TalkModePhase::idle:
        return QStringLiteral("idle");
    case TalkModePhase::listening:
        return QStringLiteral("listening");
    case TalkModePhase::thinking:
        return QStringLiteral("thinking");
    case TalkModePhase::speaking:
        return QStringLiteral("speaking");
    }
    return QStringLiteral("idle");
}

} // namespace vantrel
