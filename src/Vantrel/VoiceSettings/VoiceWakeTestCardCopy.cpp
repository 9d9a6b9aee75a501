#include "VoiceWakeTestCardCopy.h"

namespace vantrel::VoiceWakeTestCardCopy {

Copy make(
    const VoiceWakeTestState &state, const QString &primaryTrigger, const std::optional<QString> &triggerSoundLabel)
{
    const QString quoted = QLatin1Char('"') + primaryTrigger + QLatin1Char('"');
    using Kind = VoiceWakeTestState::Kind;
    switch (state.kind) {
    case Kind::idle:
        return { QStringLiteral("Press Start test, then say %1.").arg(quoted),
            triggerSoundLabel ? QStringLiteral("When Vantrel hears it, it will play %1.").arg(*triggerSoundLabel)
                              : QStringLiteral("Pick a Trigger sound below if you want audio confirmation.") };
    case Kind::requesting:
        return { QStringLiteral("Checking microphone and speech permissions\u2026"),
            QStringLiteral("If the system asks, allow both and then start the test again.") };
    case Kind::listening:
        return { QStringLiteral("Listening now for %1.").arg(quoted),
            triggerSoundLabel
                ? QStringLiteral("You should hear %1 as soon as the wake word is detected.").arg(*triggerSoundLabel)
                : QStringLiteral("You'll see a success state here when the wake word is detected.") };
    case Kind::hearing:
        return { QStringLiteral("Heard: ") + state.text, QStringLiteral("Expected wake phrase: %1.").arg(quoted) };
    case Kind::finalizing:
        return { QStringLiteral("Still processing your last phrase\u2026"),
            QStringLiteral("Wait a moment before starting another test.") };
    case Kind::detected: {
        const QString heard = QStringLiteral("Vantrel heard \"") + state.text + QLatin1Char('"');
        return { QStringLiteral("Wake word detected."),
            triggerSoundLabel ? heard + QStringLiteral(" and played ") + *triggerSoundLabel + QLatin1Char('.')
                              : heard + QLatin1Char('.') };
    }
    case Kind::failed:
        return { state.text, QStringLiteral("Try again and say %1 clearly.").arg(quoted) };
    }
    return {};
}

} // namespace vantrel::VoiceWakeTestCardCopy
