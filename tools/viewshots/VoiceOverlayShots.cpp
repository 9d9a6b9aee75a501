// The voice transcript overlay in its states: the push-to-talk listening prompt, a live
// partial transcript with a level, a final transcript, editing (close button shown), sending.
#include "Vantrel/VoiceOverlay/VoiceSessionCoordinator.h"
#include "Vantrel/VoiceOverlay/Widgets/VoiceOverlayTextViews.h"
#include "Vantrel/VoiceOverlay/Widgets/VoiceWakeOverlayView.h"
#include "Vantrel/VoiceOverlay/Widgets/VoiceWakeOverlayWindow.h"
#include "ViewShots.h"

#include <QWidget>

using namespace vantrel;

namespace {

struct VoiceOverlayScene
{
    std::shared_ptr<ManualVoiceWakeClock> clock = std::make_shared<ManualVoiceWakeClock>();
    std::unique_ptr<VoiceWakeOverlayController> overlay;
    std::unique_ptr<VoiceSessionCoordinator> coordinator;

    VoiceOverlayScene()
    {
        VoiceWakeOverlayController::Dependencies deps;
        deps.clock = clock;
        deps.visibleFrame = [] { return std::optional<QRect>(QRect(40, 40, 800, 600)); };
        overlay = std::make_unique<VoiceWakeOverlayController>(std::move(deps), &VoiceWakeOverlayWindow::make);
        coordinator = std::make_unique<VoiceSessionCoordinator>(*overlay, VoiceSessionCoordinator::Dependencies {});
    }
    ~VoiceOverlayScene()
    {
        coordinator.reset();
        overlay.reset();
    }
    VoiceWakeOverlayWindow *window() const { return static_cast<VoiceWakeOverlayWindow *>(overlay->panel()); }
    void save(viewshots::ShotContext &shot, const QString &name)
    {
        viewshots::ShotContext::settle();
        shot.save(window()->window(), name);
    }
};

} // namespace

VANTREL_VIEW_SHOT("voice-overlay-listening")
{
    VoiceOverlayScene scene;
    scene.coordinator->startSession(VoiceSessionCoordinator::Source::pushToTalk, QString(), std::nullopt, true);
    scene.save(shot, QStringLiteral("voice-overlay-listening"));
}

VANTREL_VIEW_SHOT("voice-overlay-partial")
{
    VoiceOverlayScene scene;
    const auto token
        = scene.coordinator->startSession(VoiceSessionCoordinator::Source::wakeWord, QString(), std::nullopt, true);
    scene.coordinator->updatePartial(token, QStringLiteral("remind me to call the dentist tomorrow at"),
        VoiceOverlayText::makeAttributed(
            QStringLiteral("remind me to call the dentist "), QStringLiteral("tomorrow at"), false));
    scene.clock->advance(1);
    scene.coordinator->updateLevel(token, 0.55);
    scene.save(shot, QStringLiteral("voice-overlay-partial"));
}

VANTREL_VIEW_SHOT("voice-overlay-final")
{
    VoiceOverlayScene scene;
    const auto token
        = scene.coordinator->startSession(VoiceSessionCoordinator::Source::wakeWord, QString(), std::nullopt, true);
    scene.coordinator->finalize(token,
        QStringLiteral("Remind me to call the dentist tomorrow at nine, and move my standup with the design team to "
                       "the afternoon if the calendar allows it."),
        VoiceWakeChime::none(), std::nullopt);
    scene.save(shot, QStringLiteral("voice-overlay-final"));
}

VANTREL_VIEW_SHOT("voice-overlay-editing")
{
    VoiceOverlayScene scene;
    const auto token
        = scene.coordinator->startSession(VoiceSessionCoordinator::Source::wakeWord, QString(), std::nullopt, true);
    scene.coordinator->finalize(
        token, QStringLiteral("What's on my calendar for Friday?"), VoiceWakeChime::none(), std::nullopt);
    scene.overlay->userBeganEditing();
    scene.save(shot, QStringLiteral("voice-overlay-editing"));
}

VANTREL_VIEW_SHOT("voice-overlay-sending")
{
    VoiceOverlayScene scene;
    const auto token
        = scene.coordinator->startSession(VoiceSessionCoordinator::Source::wakeWord, QString(), std::nullopt, true);
    scene.coordinator->finalize(token, QStringLiteral("Turn off the lights"), VoiceWakeChime::none(), std::nullopt);
    scene.overlay->beginSendUI(token, VoiceWakeChime::none());
    scene.save(shot, QStringLiteral("voice-overlay-sending"));
}
