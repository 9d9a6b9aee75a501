#pragma once
// The app's face in the tray: the animated critter icon, the status menu (fixed content plus
// the injected live rows, rebuilt at each opening) and the hover panel. A left click toggles
// the chat panel; the menu opens on a right click.

#include "Vantrel/StatusItem/CritterStatusLabel.h"
#include "Vantrel/StatusItem/HoverHUDController.h"
#include "Vantrel/StatusItem/MenuContent.h"
#include "Vantrel/StatusItem/MenuSessionsInjector.h"
#include "Vantrel/StatusItem/Widgets/StatusMenu.h"

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <memory>

namespace vantrel {

class HoverPanel;

class StatusItemController : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        MenuContentInputs *contentInputs = nullptr;
        WorkActivitySource *activity = nullptr;
        MenuContentActions *contentActions = nullptr;
        MenuSessionsInjector::Services services;
        // Toggles the chat panel of the main session placed under the anchor.
        std::function<void(HoverHUDController::AnchorProvider)> toggleChat;
        // Unset: decided from the session bus.
        std::optional<bool> widgetRows;
        CritterStatusLabel::Clock clock;
        CritterStatusLabel::Random random;
    };

    explicit StatusItemController(Parts parts, QObject *parent = nullptr);
    ~StatusItemController() override;

    void setLabelInputs(const CritterLabelInputs &inputs);
    void show();

    QSystemTrayIcon *trayIcon() const { return m_tray.get(); }
    QMenu *menu() const { return m_menu.get(); }
    StatusMenu &statusMenu() { return *m_statusMenu; }
    CritterStatusLabel &label() { return m_label; }
    MenuSessionsInjector &injector() { return *m_injector; }
    MenuContent &content() { return *m_content; }
    HoverHUDController &hud() { return *m_hud; }

    // The menu's opening and closing, as the menu signals them.
    void menuAboutToShow();
    void menuAboutToHide();
    void setChatPanelVisible(bool visible);

private:
    void updateIcon();
    void pollHover();
    std::optional<QRect> anchorRect() const;

    Parts m_parts;
    CritterStatusLabel m_label;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<StatusMenu> m_statusMenu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<MenuContent> m_content;
    std::unique_ptr<MenuSessionsInjector> m_injector;
    std::unique_ptr<HoverHUDController> m_hud;
    HoverPanel *m_panel = nullptr;
    QImage m_lastIcon;
    QTimer m_hoverPoll;
    bool m_hovering = false;
    bool m_menuVisible = false;
    bool m_chatVisible = false;
};

} // namespace vantrel
