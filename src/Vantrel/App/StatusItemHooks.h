#pragma once
// The tray icon: a left click toggles the chat panel, a right click opens the status menu
// (whose content the status menu component plugs in through setMenu), and the icon is drawn
// disabled while paused or while the gateway sleeps.
//
// Tray icons on X11 report no hover, so the hover panel is not driven from here; the
// highlight while the chat panel is open is shown through the tooltip.

#include "StatusItemState.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace vantrel {

class AppState;

class StatusItemHooks : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<void()> toggleChatPanel;
        std::function<void()> closeChatPanel;
        std::function<bool()> isChatPanelOpen;
    };

    StatusItemHooks(AppState *state, Hooks hooks, QObject *parent = nullptr);
    ~StatusItemHooks() override;

    // The status menu; owned by the caller. Opening and closing it keeps isMenuPresented.
    void setMenu(QMenu *menu);
    void show();
    bool isVisible() const;

    // Inputs that come from the gateway side; each refreshes the disabled look.
    void setControlChannelConnected(bool connected);
    void setLocalGatewayDown(bool down);
    StatusItemState::Inputs inputs() const;
    bool appearsDisabled() const { return m_appearsDisabled; }

    // The chat panel and the canvas panel report their visibility here.
    void chatPanelVisibilityChanged(bool visible);
    void canvasPanelVisibilityChanged(bool visible);
    bool isPanelVisible() const { return m_isPanelVisible; }
    bool isMenuPresented() const { return m_isMenuPresented; }

    // Where panels anchor: the icon's rectangle on screen, when the tray reports one.
    std::optional<QRect> statusButtonScreenRect() const;

    // Clicks, as the tray reports them (public so tests can drive them).
    void leftClick();
    void rightClick();

    // Shows a balloon message; false when no tray is available.
    bool showMessage(const QString &title, const QString &body);

    QSystemTrayIcon *trayIcon() const { return m_tray; }

Q_SIGNALS:
    void appearanceChanged();

private:
    void refreshDisabledLook();
    void updateStatusHighlight();

    QPointer<AppState> m_state;
    Hooks m_hooks;
    QSystemTrayIcon *m_tray = nullptr;
    QPointer<QMenu> m_menu;
    bool m_controlConnected = false;
    bool m_localGatewayDown = false;
    bool m_appearsDisabled = false;
    bool m_isPanelVisible = false;
    bool m_isMenuPresented = false;
};

} // namespace vantrel
