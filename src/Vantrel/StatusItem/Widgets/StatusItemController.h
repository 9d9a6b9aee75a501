#pragma once
// The app's one tray icon: the animated critter, the status menu (fixed content plus the
// injected live rows, rebuilt at each opening) and the hover panel.
//
// What a click does belongs to the app's status-item hooks, which install onLeftClick and
// onRightClick once; without them a left click toggles the chat panel through `toggleChat`.
// The tray host opens the menu itself on a right click.

#include "Vantrel/StatusItem/CritterStatusLabel.h"
#include "Vantrel/StatusItem/HoverHUDController.h"
#include "Vantrel/StatusItem/MenuContent.h"
#include "Vantrel/StatusItem/MenuSessionsInjector.h"
#include "Vantrel/StatusItem/StatusItemView.h"
#include "Vantrel/StatusItem/Widgets/StatusMenu.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace vantrel {

class HoverPanel;

class StatusItemController : public QObject, public StatusItemView
{
    Q_OBJECT
public:
    struct Parts
    {
        // The fixed menu content; without inputs and actions the menu holds no fixed rows.
        MenuContentInputs *contentInputs = nullptr;
        // What the hover panel shows; none: always idle (no activity store yet).
        WorkActivitySource *activity = nullptr;
        MenuContentActions *contentActions = nullptr;
        // The live rows; injected only when every service is given.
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

    static bool servicesComplete(const MenuSessionsInjector::Services &services);

    QObject *viewObject() override { return this; }
    void setHandlers(Handlers handlers) override;
    void setLabelInputs(const CritterLabelInputs &inputs) override;
    void show() override;
    bool isVisible() const override;

    QSystemTrayIcon *trayIcon() const { return m_tray.get(); }
    QMenu *menu() const { return m_menu.get(); }
    StatusMenu &statusMenu() { return *m_statusMenu; }
    CritterStatusLabel &label() { return m_label; }
    // Null when the parts do not provide them.
    MenuSessionsInjector *injector() { return m_injector.get(); }
    MenuContent *content() { return m_content.get(); }
    HoverHUDController &hud() override { return *m_hud; }
    WorkActivitySource *activitySource() const { return m_parts.activity; }

    // Click handlers; installed once by the owner of the clicks.
    std::function<void()> onLeftClick;
    std::function<void()> onRightClick;

    // The menu's opening and closing, as the menu signals them.
    void menuAboutToShow();
    void menuAboutToHide();
    bool isMenuVisible() const { return m_menuVisible; }
    void closeMenu() override;
    void setChatPanelVisible(bool visible) override;
    // Tray hosts draw no pressed state on request; the tooltip says that the chat is open.
    void setHighlighted(bool highlighted) override;
    bool isHighlighted() const { return m_highlighted; }

    // Where panels anchor: the icon's rectangle on screen, when the tray host reports one.
    std::optional<QRect> anchorRect() const override;
    // A balloon message; false when no tray shows one.
    bool showMessage(const QString &title, const QString &body) override;

    // Whether the pointer is over the icon, as the icon's window last told.
    bool isHovering() const { return m_hovering; }
    // The icon's own window when the tray host embeds it (XEmbed): its enter and leave events
    // tell the hover. A host that draws the icon itself (a StatusNotifierItem host, as on
    // Wayland) reports no hover, and none is made up: the pointer is not looked at, so the
    // hover panel shows only over an embedded icon. Nothing runs on a timer for it.
    QWidget *embeddedIcon() const { return m_embeddedIcon; }
    bool reportsHover() const { return m_embeddedIcon != nullptr; }
    // The colour of the panel the embedded icon sits on, as last seen on the screen; none before
    // the icon was shown there, or where the tray host draws the icon itself.
    std::optional<QColor> panelColor() const { return m_panelColor; }
    // The image last sent to the tray.
    QImage lastIcon() const { return m_lastIcon; }

    // The tray reported an activation (public so tests can drive it).
    void activated(QSystemTrayIcon::ActivationReason reason);

Q_SIGNALS:
    void menuPresentedChanged(bool presented);
    // A new image went to the tray.
    void iconUpdated();

private Q_SLOTS:
    // The platform announced another tray host (or none): look for the icon's new window.
    void trayHostChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateIcon();
    // Reads the panel's colour around the embedded icon and draws the icon for it.
    void notePanelColor();
    // Follows the tray host's coming and going, where the platform announces it.
    void followTrayHost();
    bool watchEmbeddedIcon();
    void setHovering(bool inside);

    Parts m_parts;
    CritterStatusLabel m_label;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<StatusMenu> m_statusMenu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<MenuContent> m_content;
    std::unique_ptr<MenuSessionsInjector> m_injector;
    std::unique_ptr<HoverHUDController> m_hud;
    std::unique_ptr<WorkActivitySource> m_idleActivity;
    HoverPanel *m_panel = nullptr;
    QImage m_lastIcon;
    QPointer<QWidget> m_embeddedIcon;
    QPointer<QWindow> m_embeddedWindow;
    std::optional<QColor> m_panelColor;
    bool m_followsTrayHost = false;
    bool m_saidNoHover = false;
    bool m_hovering = false;
    bool m_menuVisible = false;
    bool m_chatVisible = false;
    bool m_highlighted = false;
};

} // namespace vantrel
