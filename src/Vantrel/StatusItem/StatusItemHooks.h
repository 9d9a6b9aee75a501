#pragma once
// What the app adds to its tray icon: the inputs of the animated label (whether the gateway
// counts as sleeping, which icon state to show), the disabled look and the highlight, a left
// click that toggles the chat panel, a right click that makes way for the status menu, and
// the callbacks through which the chat and canvas panels report their visibility.
//
// The tray icon itself is a view (StatusItemView), handed over once it exists; until then the
// look, the highlight and the anchor do nothing or answer none.

#include "CritterStatusLabel.h"
#include "StatusMenuEnvironment.h"
#include "Vantrel/Gateway/GatewayProcessStatus.h"
#include "Vantrel/StatusItem/StatusItemView.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

namespace vantrel {

class AppState;
class WorkActivitySource;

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

    // The tray icon; may happen again, the handlers are installed once per view.
    void handOver(StatusItemView *item);
    void show();
    bool isVisible() const;

    // Inputs from the gateway side; each refreshes the label and the disabled look.
    void setControlChannelState(const ControlChannelState &state);
    void setControlChannelConnected(bool connected);
    const ControlChannelState &controlChannelState() const { return m_channel; }
    void setGatewayProcessStatus(const GatewayProcessStatus &status);
    const GatewayProcessStatus &gatewayProcessStatus() const { return m_process; }
    // The work-activity store's icon state; none: idle.
    void setActivitySource(WorkActivitySource *activity);

    bool isGatewaySleeping() const;
    CritterLabelInputs labelInputs() const;
    bool appearsDisabled() const { return m_appearsDisabled; }

    // The chat panel and the canvas panel report their visibility here.
    void chatPanelVisibilityChanged(bool visible);
    void canvasPanelVisibilityChanged(bool visible);
    bool isPanelVisible() const { return m_isPanelVisible; }
    bool isMenuPresented() const { return m_isMenuPresented; }

    // Where panels anchor: the icon's rectangle on screen, when the tray reports one.
    std::optional<QRect> statusButtonScreenRect() const;

    // Clicks, as the tray reports them.
    void leftClick();
    void rightClick();

    // Shows a balloon message; false when no tray is available.
    bool showMessage(const QString &title, const QString &body);

Q_SIGNALS:
    void appearanceChanged();

private:
    void refresh();
    void updateStatusHighlight();
    void updateHoverHUDSuppression();
    void setMenuPresented(bool presented);

    QPointer<AppState> m_state;
    Hooks m_hooks;
    StatusItemView *item() const { return m_itemObject ? m_item : nullptr; }

    StatusItemView *m_item = nullptr;
    QPointer<QObject> m_itemObject;
    QPointer<WorkActivitySource> m_activity;
    QList<QPointer<QObject>> m_installed;
    ControlChannelState m_channel;
    GatewayProcessStatus m_process;
    bool m_appearsDisabled = false;
    bool m_isPanelVisible = false;
    bool m_isMenuPresented = false;
};

} // namespace vantrel
