#include "StatusItemHooks.h"

#include "Vantrel/State/AppState.h"

#include "GatewaySleep.h"
#include "StatusItemAppState.h"
#include "Vantrel/StatusItem/Widgets/StatusItemController.h"
#include "Vantrel/Usage/WorkActivitySource.h"

namespace vantrel {

StatusItemHooks::StatusItemHooks(AppState *state, Hooks hooks, QObject *parent)
    : QObject(parent), m_state(state), m_hooks(std::move(hooks))
{
    if (state) {
        // Every input of the label.
        for (const auto signal : {&AppState::isPausedChanged, &AppState::connectionModeChanged, &AppState::isWorkingChanged,
                                  &AppState::earBoostActiveChanged, &AppState::blinkTickChanged,
                                  &AppState::sendCelebrationTickChanged, &AppState::iconAnimationsEnabledChanged,
                                  &AppState::iconOverrideChanged, &AppState::hasUnreadMessageChanged})
            connect(state, signal, this, &StatusItemHooks::refresh);
    }
    refresh();
}

StatusItemHooks::~StatusItemHooks() = default;

void StatusItemHooks::handOver(StatusItemController *item)
{
    m_item = item;
    refresh();
    if (item && !m_installed.contains(item)) {
        m_installed.append(item);
        QPointer<StatusItemHooks> self(this);
        item->onLeftClick = [self] {
            if (self)
                self->leftClick();
        };
        item->onRightClick = [self] {
            if (self)
                self->rightClick();
        };
        connect(item, &StatusItemController::menuPresentedChanged, this, &StatusItemHooks::setMenuPresented);
    }
    updateHoverHUDSuppression();
}

void StatusItemHooks::show()
{
    if (m_item)
        m_item->show();
}

bool StatusItemHooks::isVisible() const
{
    return m_item && m_item->isVisible();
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
    return vantrel::isGatewaySleeping(m_state->isPaused(), StatusItemAppState::menuConnectionMode(m_state->connectionMode()),
                                      m_process, m_channel);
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
    if (m_item)
        m_item->setLabelInputs(in);
    Q_EMIT appearanceChanged();
}

void StatusItemHooks::updateStatusHighlight()
{
    if (m_item)
        m_item->setHighlighted(m_isPanelVisible);
}

void StatusItemHooks::updateHoverHUDSuppression()
{
    if (m_item)
        m_item->hud().setSuppressed(m_isMenuPresented || m_isPanelVisible);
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
    if (m_item)
        m_item->setChatPanelVisible(visible);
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
    return m_item ? m_item->anchorRect() : std::nullopt;
}

void StatusItemHooks::leftClick()
{
    if (m_item) {
        m_item->hud().dismiss(QStringLiteral("status item clicked"));
        m_item->hud().setSuppressed(true);
        m_item->closeMenu();
    }
    m_isMenuPresented = false;
    if (m_hooks.toggleChatPanel)
        m_hooks.toggleChatPanel();
}

void StatusItemHooks::rightClick()
{
    if (m_item)
        m_item->hud().dismiss(QStringLiteral("status item right-clicked"));
    // The tray host opens the menu itself; the open chat panel makes way for it.
    if (m_hooks.isChatPanelOpen && m_hooks.isChatPanelOpen() && m_hooks.closeChatPanel)
        m_hooks.closeChatPanel();
    m_isMenuPresented = true;
    updateStatusHighlight();
}

bool StatusItemHooks::showMessage(const QString &title, const QString &body)
{
    return m_item && m_item->showMessage(title, body);
}

} // namespace vantrel
