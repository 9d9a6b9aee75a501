#pragma once
// How the voice wake runtime's captures become voice sessions: a capture opens a wake-word
// session with sending allowed, its partial texts and microphone levels go to that session,
// its final text is shown and sent at once with the send chime, and a stop takes the
// session (or, without one, the overlay) down.

#include "Vantrel/VoiceWake/VoiceWakeRuntime.h"

namespace vantrel {

class VoiceSessionCoordinator;

namespace VoiceWakeSessionBridge {

VoiceWakeRuntime::SessionHooks hooks(VoiceSessionCoordinator &coordinator);

} // namespace VoiceWakeSessionBridge

} // namespace vantrel
