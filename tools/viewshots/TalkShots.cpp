// The talk orb in each phase and paused, over the desktop's window colour (the panel itself is
// transparent), with the animation frozen at a moment where the three rings are spread out.

#include "Vantrel/Talk/TalkOverlayController.h"
#include "Vantrel/Talk/Widgets/TalkOrbView.h"
#include "ViewShots.h"

#include <QVBoxLayout>
#include <QWidget>

using namespace vantrel;

namespace {

void shootOrb(viewshots::ShotContext &shot, const QString &name, TalkModePhase phase, bool paused, double level,
    const QString &notice = QString())
{
    TalkOverlayController overlay;
    overlay.present();
    overlay.updatePhase(phase);
    overlay.updatePaused(paused);
    overlay.updateLevel(level);
    overlay.updateNotice(notice);
    QWidget host;
    host.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *orb = new TalkOrbView(
        &overlay, [] { return std::nullopt; }, {}, &host);
    orb->setTimeSource([] { return 0.35; });
    layout->addWidget(orb);
    shot.save(&host, name);
}

} // namespace

VANTREL_VIEW_SHOT("talk-orb-idle")
{
    shootOrb(shot, QStringLiteral("talk-orb-idle"), TalkModePhase::idle, false, 0);
}

VANTREL_VIEW_SHOT("talk-orb-listening")
{
    shootOrb(shot, QStringLiteral("talk-orb-listening"), TalkModePhase::listening, false, 0.6);
}

VANTREL_VIEW_SHOT("talk-orb-thinking")
{
    shootOrb(shot, QStringLiteral("talk-orb-thinking"), TalkModePhase::thinking, false, 0);
}

VANTREL_VIEW_SHOT("talk-orb-speaking")
{
    shootOrb(shot, QStringLiteral("talk-orb-speaking"), TalkModePhase::speaking, false, 0);
}

VANTREL_VIEW_SHOT("talk-orb-paused")
{
    shootOrb(shot, QStringLiteral("talk-orb-paused"), TalkModePhase::listening, true, 0);
}

VANTREL_VIEW_SHOT("talk-orb-no-microphone")
{
    shootOrb(shot, QStringLiteral("talk-orb-no-microphone"), TalkModePhase::idle, false, 0,
        QStringLiteral("Talk Mode can't listen: no usable audio input device available."));
}
