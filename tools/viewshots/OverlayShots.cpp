// The notification overlay with a title and a body long enough to wrap.
#include "Vantrel/Overlay/NotifyOverlayController.h"
#include "Vantrel/Overlay/Widgets/NotifyOverlayPanel.h"
#include "ViewShots.h"

#include <QApplication>
#include <QWidget>

using namespace vantrel;

VANTREL_VIEW_SHOT("notify-overlay")
{
    NotifyOverlayPanel panel;
    panel.present(QStringLiteral("Build finished"),
        QStringLiteral("The agent finished the nightly build and left a summary in the chat."),
        QRect(40, 40, NotifyOverlayController::width, NotifyOverlayController::minHeight + 30), false);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            shot.save(window, QStringLiteral("notify-overlay"));
    }
}
