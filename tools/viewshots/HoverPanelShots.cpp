// The hover panel under the tray icon: idle, and working on a command in the main session. It
// takes the application's palette (the desktop's, or the appearance chosen in General).
#include "Vantrel/StatusItem/HoverHUDController.h"
#include "Vantrel/StatusItem/Widgets/HoverPanel.h"
#include "Vantrel/Usage/WorkActivityStore.h"
#include "VantrelProtocol/AnyCodable.h"
#include "ViewShots.h"

#include <QGuiApplication>
#include <QScreen>

using namespace vantrel;

VANTREL_VIEW_SHOT("hover-panel")
{
    WorkActivityStore activity;
    activity.setMainSessionKey(QStringLiteral("main"));
    HoverPanel panel(&activity);
    // Where the app puts it without a tray icon's place: the top right of the free area.
    QList<HoverScreen> screens;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        screens << HoverScreen { screen->geometry(), screen->availableGeometry() };
    panel.move(HoverHUDController::targetFrame(std::nullopt, screens).topLeft());
    shot.save(&panel, QStringLiteral("hover-panel-idle"));
    activity.handleJob(QStringLiteral("main"), QStringLiteral("STREAMING"));
    activity.handleTool(QStringLiteral("main"), QStringLiteral("start"), QStringLiteral("Bash"), std::nullopt,
        protocol::AnyCodable::Object {
            { QStringLiteral("command"), QStringLiteral("git log --oneline -n 20 -- src/Vantrel/StatusItem") } });
    panel.refreshContent();
    shot.save(&panel, QStringLiteral("hover-panel-working"));
}
