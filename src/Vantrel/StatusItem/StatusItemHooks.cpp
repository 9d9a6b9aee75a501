#include "StatusItemHooks.h"

#include "Vantrel/State/AppState.h"

#include "GatewaySleep.h"
#include "StatusItemAppState.h"
#include "Vantrel/StatusItem/HoverHUDController.h"
#include "Vantrel/Usage/WorkActivitySource.h"

namespace vantrel {

StatusItemHooks::StatusItemHooks(AppState *state, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_hooks(std::move(hooks))
{
    if (state) {
        // Every input of the label.
        for (const auto signal : { &AppState::isPausedChanged, &AppState::connectionModeChanged,
                 &AppState::isWorkingChanged, &AppState::earBoostActiveChanged, &AppState::blinkTickChanged,
                 &AppState::sendCelebrationTickChanged, &AppState::iconAnimationsEnabledChanged,
                 &AppState::iconOverrideChanged, &AppState::hasUnreadMessageChanged })
            connect(state, signal, this, &StatusItemHooks::refresh);
    }
    refresh();
}

StatusItemHooks::~StatusItemHooks() = default;

void StatusItemHooks::handOver(StatusItemView *item)
{
    m_item = item;
    m_itemObject = item ? item->viewObject() : nullptr;
    refresh();
    if (item && !m_installed.contains(m_itemObject)) {
        m_installed.append(m_itemObject);
        QPointer<StatusItemHooks> self(this);
        StatusItemView::Handlers handlers;
        handlers.leftClick = [self] {
            if (self)
                self->leftClick();
        };
        handlers.rightClick = [self] {
            if (self)
                self->rightClick();
        };
        handlers.menuPresentedChanged = [self](bool presented) {
            if (self)
                self->setMenuPresented(presented);
        };
        item->setHandlers(std::move(handlers));
    }
    updateHoverHUDSuppression();
}

void StatusItemHooks::show()
{
    if (StatusItemView *view = item())
        view->show();
}

bool StatusItemHooks::isVisible() const
{
    return item() && item()->isVisible();
}

void StatusItemHooks::setControlChannelState(const ControlChannelState &state)
{
    if (state == m_channel)
        return;
    m_channel = state;
    refresh();
}

void StatusItemHooks::setControlChannelConnected(bool connected)
{
    ControlChannelState state;
    state.kind = connected ? ControlChannelState::Kind::connected : ControlChannelState::Kind::disconnected;
    setControlChannelState(state);
}

void StatusItemHooks::setGatewayProcessStatus(const GatewayProcessStatus &status)
{
    if (status == m_process)
        return;
    m_process = status;
    refresh();
}

void StatusItemHooks::setActivitySource(WorkActivitySource *activity)
{
    if (m_activity)
        disconnect(m_activity, nullptr, this, nullptr);
    m_activity = activity;
    if (activity)
        connect(activity, &WorkActivitySource::changed, this, &StatusItemHooks::refresh);
    refresh();
}

bool StatusItemHooks::isGatewaySleeping() const
{
    if (!m_state)
        return true;
    return vantrel::isGatewaySleeping(
        m_state->isPaused(), StatusItemAppState::menuConnectionMode(m_state->connectionMode()), m_process, m_channel);
}

CritterLabelInputs StatusItemHooks::labelInputs() const
{
    if (!m_state) {
        CritterLabelInputs in;
        in.isSleeping = true;
        in.animationsEnabled = false;
        return in;
    }
    const IconState derived = m_activity ? m_activity->iconState() : IconState::idle();
    return StatusItemAppState::labelInputs(*m_state, m_process, m_channel, derived);
}

void StatusItemHooks::refresh()
{
    const CritterLabelInputs in = labelInputs();
    // The critter greys itself while paused or asleep: that is the disabled look.
    m_appearsDisabled = in.isPaused || in.isSleeping;
    if (StatusItemView *view = item())
        view->setLabelInputs(in);
    Q_EMIT appearanceChanged();
}

void StatusItemHooks::updateStatusHighlight()
{
    if (StatusItemView *view = item())
        view->setHighlighted(m_isPanelVisible);
}

void StatusItemHooks::updateHoverHUDSuppression()
{
    if (StatusItemView *view = item())
        view->hud().setSuppressed(m_isMenuPresented || m_isPanelVisible);
}

void StatusItemHooks::setMenuPresented(bool presented)
{
    m_isMenuPresented = presented;
    updateStatusHighlight();
    updateHoverHUDSuppression();
}

void StatusItemHooks::chatPanelVisibilityChanged(bool visible)
{
    m_isPanelVisible = visible;
    if (visible && m_state)
        m_state->setHasUnreadMessage(false);
    if (StatusItemView *view = item())
        view->setChatPanelVisible(visible);
    updateStatusHighlight();
    updateHoverHUDSuppression();
}

void StatusItemHooks::canvasPanelVisibilityChanged(bool visible)
{
    if (m_state)
        m_state->setCanvasPanelVisible(visible);
}

std::optional<QRect> StatusItemHooks::statusButtonScreenRect() const
{
    return item() ? item()->anchorRect() : std::nullopt;
}

void StatusItemHooks::leftClick()
{
    if (StatusItemView *view = item()) {
        view->hud().dismiss(QStringLiteral("status item clicked"));
        view->hud().setSuppressed(true);
        view->closeMenu();
    }
    m_isMenuPresented = false;
    if (m_hooks.toggleChatPanel)
        m_hooks.toggleChatPanel();
}

void StatusItemHooks::rightClick()
{
    if (StatusItemView *view = item())
        view->hud().dismiss(QStringLiteral("status item right-clicked"));
    // The tray host opens the menu itself; the open chat panel makes way for it.
    if (m_hooks.isChatPanelOpen && m_hooks.isChatPanelOpen() && m_hooks.closeChatPanel)
        m_hooks.closeChatPanel();
    m_isMenuPresented = true;
    updateStatusHighlight();
}

bool StatusItemHooks::showMessage(const QString &title, const QString &body)
{
    return item() && item()->showMessage(title, body);
}

} // namespace vantrel
