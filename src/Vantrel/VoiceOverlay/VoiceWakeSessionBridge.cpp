#include "VoiceWakeSessionBridge.h"

#include "VoiceSessionCoordinator.h"

#include <QPointer>

namespace vantrel::VoiceWakeSessionBridge {

VoiceWakeRuntime::SessionHooks hooks(VoiceSessionCoordinator &coordinator)
{
    QPointer<VoiceSessionCoordinator> target(&coordinator);
    VoiceWakeRuntime::SessionHooks hooks;
    hooks.start = [target](const QString &text, const VoiceOverlayText &styled) {
        return target ? target->startSession(VoiceSessionCoordinator::Source::wakeWord, text, styled, true) : QUuid();
    };
    hooks.updatePartial = [target](const QUuid &token, const QString &text, const VoiceOverlayText &styled) {
        if (target)
            target->updatePartial(token, text, styled);
    };
    hooks.finalize = [target](const QUuid &token, const QString &text, const VoiceWakeChime &sendChime) {
        if (target)
            target->finalize(token, text, sendChime, 0.0);
    };
    hooks.updateLevel = [target](const QUuid &token, double level) {
        if (target)
            target->updateLevel(token, level);
    };
    hooks.dismiss = [target](const std::optional<QUuid> &token) {
        if (!target)
            return;
        if (token) {
            target->dismiss(*token, VoiceWakeOverlayController::DismissReason::explicitDismiss,
                VoiceWakeOverlayController::SendOutcome::empty);
        } else {
            target->overlay().dismiss(std::nullopt, VoiceWakeOverlayController::DismissReason::explicitDismiss,
                VoiceWakeOverlayController::SendOutcome::empty);
        }
    };
    return hooks;
}

} // namespace vantrel::VoiceWakeSessionBridge
