#include "StatusItemHooks.h"

#include "AppState.h"

#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace vantrel {

namespace {

// A small critter: a rounded body with two eyes, drawn so the app ships no image files.
QIcon critterIcon(bool disabled)
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor body = disabled ? QColor(140, 140, 140) : QColor(232, 93, 60);
        painter.setPen(Qt::NoPen);
        painter.setBrush(body);
        const qreal s = size;
        painter.drawRoundedRect(QRectF(s * 0.12, s * 0.22, s * 0.76, s * 0.62), s * 0.3, s * 0.3);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(s * 0.38, s * 0.48), s * 0.09, s * 0.09);
        painter.drawEllipse(QPointF(s * 0.62, s * 0.48), s * 0.09, s * 0.09);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

StatusItemHooks::StatusItemHooks(AppState *state, Hooks hooks, QObject *parent)
    : QObject(parent), m_state(state), m_hooks(std::move(hooks))
{
    m_tray = new QSystemTrayIcon(this);
    m_tray->setToolTip(QStringLiteral("Vantrel"));
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            leftClick();
        else if (reason == QSystemTrayIcon::Context)
            rightClick();
    });
    if (state) {
        connect(state, &AppState::isPausedChanged, this, &StatusItemHooks::refreshDisabledLook);
        connect(state, &AppState::connectionModeChanged, this, &StatusItemHooks::refreshDisabledLook);
    }
    refreshDisabledLook();
}

StatusItemHooks::~StatusItemHooks() = default;

void StatusItemHooks::setMenu(QMenu *menu)
{
    if (m_menu)
        disconnect(m_menu, nullptr, this, nullptr);
    m_menu = menu;
    m_tray->setContextMenu(menu);
    if (menu) {
        connect(menu, &QMenu::aboutToShow, this, [this] {
            m_isMenuPresented = true;
            updateStatusHighlight();
        });
        connect(menu, &QMenu::aboutToHide, this, [this] {
            m_isMenuPresented = false;
            updateStatusHighlight();
        });
    }
}

void StatusItemHooks::show()
{
    m_tray->show();
}

bool StatusItemHooks::isVisible() const
{
    return m_tray->isVisible();
}

StatusItemState::Inputs StatusItemHooks::inputs() const
{
    StatusItemState::Inputs in;
    if (m_state) {
        in.isPaused = m_state->isPaused();
        in.mode = m_state->connectionMode();
    }
    in.localGatewayDown = m_localGatewayDown;
    in.controlChannelConnected = m_controlConnected;
    return in;
}

void StatusItemHooks::setControlChannelConnected(bool connected)
{
    m_controlConnected = connected;
    refreshDisabledLook();
}

void StatusItemHooks::setLocalGatewayDown(bool down)
{
    m_localGatewayDown = down;
    refreshDisabledLook();
}

void StatusItemHooks::refreshDisabledLook()
{
    const bool disabled = StatusItemState::appearsDisabled(inputs());
    if (disabled == m_appearsDisabled && !m_tray->icon().isNull())
        return;
    m_appearsDisabled = disabled;
    m_tray->setIcon(critterIcon(disabled));
    Q_EMIT appearanceChanged();
}

void StatusItemHooks::updateStatusHighlight()
{
    m_tray->setToolTip(m_isPanelVisible ? QStringLiteral("Vantrel — chat open") : QStringLiteral("Vantrel"));
}

void StatusItemHooks::chatPanelVisibilityChanged(bool visible)
{
    m_isPanelVisible = visible;
    if (visible && m_state)
        m_state->setHasUnreadMessage(false);
    updateStatusHighlight();
}

void StatusItemHooks::canvasPanelVisibilityChanged(bool visible)
{
    if (m_state)
        m_state->setCanvasPanelVisible(visible);
}

std::optional<QRect> StatusItemHooks::statusButtonScreenRect() const
{
    const QRect rect = m_tray->geometry();
    if (rect.isEmpty())
        return std::nullopt;
    return rect;
}

void StatusItemHooks::leftClick()
{
    if (m_menu && m_menu->isVisible())
        m_menu->hide();
    m_isMenuPresented = false;
    if (m_hooks.toggleChatPanel)
        m_hooks.toggleChatPanel();
}

void StatusItemHooks::rightClick()
{
    // The tray opens its context menu itself; the open chat panel makes way for it.
    if (m_hooks.isChatPanelOpen && m_hooks.isChatPanelOpen() && m_hooks.closeChatPanel)
        m_hooks.closeChatPanel();
    m_isMenuPresented = m_menu != nullptr;
    updateStatusHighlight();
}

bool StatusItemHooks::showMessage(const QString &title, const QString &body)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages() || !m_tray->isVisible())
        return false;
    m_tray->showMessage(title, body, QSystemTrayIcon::Information);
    return true;
}

} // namespace vantrel
