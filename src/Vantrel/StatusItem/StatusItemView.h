#pragma once
// The tray icon as the status-item hooks see it: the widgets behind it (the tray, its menu
// and the hover panel) stay in the views, the hooks talk to this. The view tells its owner of
// clicks and of its menu opening and closing through the handlers it is given once.

#include "CritterStatusLabel.h"

#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace vantrel {

class HoverHUDController;

class StatusItemView
{
public:
    struct Handlers
    {
        std::function<void()> leftClick;
        std::function<void()> rightClick;
        std::function<void(bool presented)> menuPresentedChanged;
    };

    virtual ~StatusItemView() = default;

    // The object whose destruction ends the view; the hooks stop talking to it then.
    virtual QObject *viewObject() = 0;
    virtual void setHandlers(Handlers handlers) = 0;

    virtual void show() = 0;
    virtual bool isVisible() const = 0;
    virtual void setLabelInputs(const CritterLabelInputs &inputs) = 0;
    virtual void setHighlighted(bool highlighted) = 0;
    virtual void setChatPanelVisible(bool visible) = 0;
    virtual void closeMenu() = 0;
    virtual HoverHUDController &hud() = 0;
    // The icon's rectangle on screen, when the tray reports one.
    virtual std::optional<QRect> anchorRect() const = 0;
    // A balloon message; false when no tray is available.
    virtual bool showMessage(const QString &title, const QString &body) = 0;
};

} // namespace vantrel
