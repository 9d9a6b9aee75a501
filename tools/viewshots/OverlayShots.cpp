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
    const QString title = QStringLiteral("Build finished");
    const QString body = QStringLiteral("The agent finished the nightly build and left a summary in the chat.");
    // As tall as the app makes it for this text.
    panel.present(title, body,
        QRect(40, 40, NotifyOverlayController::width, NotifyOverlayController::heightFor(title, body)), false);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            shot.save(window, QStringLiteral("notify-overlay"));
    }
}
