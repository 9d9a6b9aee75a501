#include "Vantrel/StatusItem/Widgets/StatusItemController.h"

#include "Vantrel/StatusItem/Widgets/HoverPanel.h"
#include "Vantrel/Support/X11Connection.h"

#include "VantrelKit/Logging/Logger.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QWindow>

namespace vantrel {

namespace {

// Stands in for the work-activity store while there is none: nothing ever runs.
class IdleWorkActivity final : public WorkActivitySource
{
public:
    IconState iconState() const override { return IconState::idle(); }
    std::optional<WorkActivity> current() const override { return std::nullopt; }
    std::optional<QString> lastToolLabel() const override { return std::nullopt; }
    QString mainSessionKey() const override { return QStringLiteral("main"); }
};

const QString plainToolTip = QStringLiteral("Vantrel");

} // namespace

bool StatusItemController::servicesComplete(const MenuSessionsInjector::Services &s)
{
    return s.environment && s.sessions && s.usage && s.nodes && s.previews && s.commands && s.prompts;
}

StatusItemController::StatusItemController(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_label(m_parts.clock, m_parts.random)
{
    if (!m_parts.activity) {
        m_idleActivity = std::make_unique<IdleWorkActivity>();
        m_parts.activity = m_idleActivity.get();
    }
    m_menu = std::make_unique<QMenu>();
    const bool widgetRows = m_parts.widgetRows.value_or(!StatusMenu::desktopExportsTrayMenus());
    m_statusMenu = std::make_unique<StatusMenu>(m_menu.get(), widgetRows);
    if (m_parts.contentInputs && m_parts.contentActions)
        m_content = std::make_unique<MenuContent>(m_parts.contentInputs, m_parts.activity, m_parts.contentActions);
    if (servicesComplete(m_parts.services))
        m_injector = std::make_unique<MenuSessionsInjector>(m_parts.services);

    m_hud = std::make_unique<HoverHUDController>(
        [this]() -> HoverPanelWindow * {
            if (!m_panel) {
                m_panel = new HoverPanel(m_parts.activity);
                m_panel->onHoverChanged = [this](bool inside) { m_hud->panelHoverChanged(inside); };
                m_panel->onTapped = [this] { m_hud->openChat(); };
            }
            return m_panel;
        },
        [] {
            QList<HoverScreen> screens;
            if (auto *primary = QGuiApplication::primaryScreen())
                screens << HoverScreen { primary->geometry(), primary->availableGeometry() };
            for (auto *screen : QGuiApplication::screens()) {
                if (screen != QGuiApplication::primaryScreen())
                    screens << HoverScreen { screen->geometry(), screen->availableGeometry() };
            }
            return screens;
        },
        m_parts.toggleChat);

    // A menu shown by this process is filled at each opening; building widget rows now would
    // size their text and load the font database before the app is ready. A menu exported to
    // the tray host holds plain actions the host may read before it asks to open the menu.
    if (m_content && !widgetRows)
        m_statusMenu->setFixedRows(m_content->rows());
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusItemController::menuAboutToShow);
    connect(m_menu.get(), &QMenu::aboutToHide, this, &StatusItemController::menuAboutToHide);
    connect(&m_label, &CritterStatusLabel::changed, this, &StatusItemController::updateIcon);

    m_tray = std::make_unique<QSystemTrayIcon>();
    m_tray->setContextMenu(m_menu.get());
    m_tray->setToolTip(plainToolTip);
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, &StatusItemController::activated);

    if (m_injector)
        m_injector->install(m_statusMenu.get());
    updateIcon();
}

StatusItemController::~StatusItemController()
{
    // The tray icon outlives the hover controller among the members, and its icon window goes
    // with it: that window's hide and goodbye must not reach it once gone.
    if (m_embeddedIcon) {
        m_embeddedIcon->removeEventFilter(this);
        disconnect(m_embeddedIcon, nullptr, this, nullptr);
    }
    if (m_embeddedWindow)
        m_embeddedWindow->removeEventFilter(this);
    delete m_panel;
}

void StatusItemController::show()
{
    m_tray->show();
    followTrayHost();
    if (!watchEmbeddedIcon() && QSystemTrayIcon::isSystemTrayAvailable() && !m_saidNoHover) {
        // A StatusNotifierItem host (every Wayland desktop's) tells nothing of the pointer.
        m_saidNoHover = true;
        Logger::make(QStringLiteral("statusItem"))
            .info(QStringLiteral("the tray host draws the status item itself and reports no hover: no hover panel"));
    }
}

void StatusItemController::followTrayHost()
{
    if (m_followsTrayHost)
        return;
    // Under X, a tray host that comes, goes or restarts is announced by the platform, and Qt
    // then makes the icon's window anew for it (its own handler, connected when the icon was
    // first shown, runs first). Elsewhere there is no such window and nothing to follow.
    // The native interface's class is private to Qt; its one base is QObject, so its address is
    // that QObject's.
    auto *platform = reinterpret_cast<QObject *>(QGuiApplication::platformNativeInterface());
    if (!platform || platform->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") < 0)
        return;
    m_followsTrayHost = bool(connect(
        platform, SIGNAL(systemTrayWindowChanged(QScreen *)), this, SLOT(trayHostChanged()), Qt::QueuedConnection));
}

void StatusItemController::trayHostChanged()
{
    if (m_tray->isVisible())
        watchEmbeddedIcon();
}

bool StatusItemController::isVisible() const
{
    return m_tray->isVisible();
}

void StatusItemController::activated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger) {
        if (onLeftClick) {
            onLeftClick();
            return;
        }
        m_hud->dismiss(QStringLiteral("status item clicked"));
        if (m_parts.toggleChat)
            m_parts.toggleChat([this] { return anchorRect(); });
    } else if (reason == QSystemTrayIcon::Context) {
        if (onRightClick)
            onRightClick();
    }
}

void StatusItemController::setLabelInputs(const CritterLabelInputs &inputs)
{
    m_label.setInputs(inputs);
    updateIcon();
}

void StatusItemController::updateIcon()
{
    const QColor ink = CritterStatusLabel::ink(QGuiApplication::palette().color(QPalette::WindowText), m_panelColor);
    const QImage image = m_label.render(ink);
    if (image == m_lastIcon)
        return; // unchanged frames are not sent to the tray host
    m_lastIcon = image;
    m_tray->setIcon(QIcon(QPixmap::fromImage(image)));
    Q_EMIT iconUpdated();
}

std::optional<QRect> StatusItemController::anchorRect() const
{
    const QRect geometry = m_tray ? m_tray->geometry() : QRect();
    if (!geometry.isValid() || geometry.isEmpty())
        return std::nullopt;
    return geometry;
}

bool StatusItemController::showMessage(const QString &title, const QString &body)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages() || !m_tray->isVisible())
        return false;
    m_tray->showMessage(title, body, QSystemTrayIcon::Information);
    return true;
}

bool StatusItemController::watchEmbeddedIcon()
{
    if (m_embeddedIcon)
        return true;
    // Qt's XEmbed tray icon is a window of this process (class QSystemTrayIconSys) that the
    // tray host reparents into its panel; it exists while such a host shows the icon.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->inherits("QSystemTrayIconSys")) {
            m_embeddedIcon = window;
            break;
        }
    }
    if (!m_embeddedIcon)
        return false;
    m_embeddedIcon->installEventFilter(this);
    // The icon's window is mapped once the host has embedded it: only then does the screen show
    // the panel around it (its exposure tells, not its showing, which comes before).
    m_embeddedWindow = m_embeddedIcon->windowHandle();
    if (m_embeddedWindow) {
        m_embeddedWindow->installEventFilter(this);
        if (m_embeddedWindow->isExposed())
            QTimer::singleShot(0, this, &StatusItemController::notePanelColor);
    }
    // The host went away: Qt makes a new icon window for the next one, which trayHostChanged()
    // then finds.
    connect(m_embeddedIcon, &QObject::destroyed, this, [this] { setHovering(false); });
    setHovering(m_embeddedIcon->underMouse());
    return true;
}

bool StatusItemController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_embeddedWindow && event->type() == QEvent::Expose && m_embeddedWindow->isExposed()) {
        // Once the panel has drawn around it.
        QTimer::singleShot(0, this, &StatusItemController::notePanelColor);
    } else if (watched == m_embeddedIcon) {
        switch (event->type()) {
        case QEvent::Enter:
            setHovering(true);
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            setHovering(false);
            break;
        case QEvent::MouseButtonDblClick: {
            // A right press soon after the last one at the same spot comes as a double click,
            // which Qt's tray icon ignores: the menu would not open for a user who right-clicks
            // again right after closing it. It opens as for a single press.
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::RightButton || m_menu->isVisible())
                break;
            m_menu->popup(mouse->globalPosition().toPoint());
            activated(QSystemTrayIcon::Context);
            return true;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void StatusItemController::notePanelColor()
{
    QWidget *icon = m_embeddedIcon;
    QScreen *screen = icon ? icon->screen() : nullptr;
    if (!icon || !icon->isVisible() || !screen)
        return;
    // Until the host has taken it into its panel, the icon's window may be shown on its own at
    // the screen's corner, over whatever lies there; and while the host lays its panel out, the
    // icon may lie partly off the screen. Neither is the panel: the next exposure reads again.
    if (X11Connection::get() && !X11Connection::insideAnotherWindow(icon->winId()))
        return;
    const QRect place(icon->mapToGlobal(QPoint(0, 0)), icon->size());
    if (!screen->geometry().contains(place))
        return;
    // The icon's window shows the panel behind it: its corners, outside the round critter, are
    // the panel's colour. Two corners alike are taken as the panel.
    const QPoint corners[] = { place.topLeft(), place.topRight(), place.bottomLeft(), place.bottomRight() };
    QList<QColor> seen;
    for (const QPoint &corner : corners) {
        const QImage pixel = screen->grabWindow(0, corner.x(), corner.y(), 1, 1).toImage();
        if (!pixel.isNull())
            seen << pixel.pixelColor(0, 0);
    }
    std::optional<QColor> panel;
    for (int i = 0; i < seen.size() && !panel; ++i) {
        if (seen.count(seen.at(i)) > 1)
            panel = seen.at(i);
    }
    if (panel == m_panelColor)
        return;
    m_panelColor = panel;
    updateIcon();
}

void StatusItemController::setHovering(bool inside)
{
    if (inside == m_hovering)
        return;
    m_hovering = inside;
    m_hud->statusItemHoverChanged(inside, [this] { return anchorRect(); });
}

void StatusItemController::menuAboutToShow()
{
    const bool wasVisible = m_menuVisible;
    m_menuVisible = true;
    m_hud->dismiss(QStringLiteral("menu opened"));
    m_hud->setSuppressed(true);
    if (m_content) {
        m_statusMenu->setFixedRows(m_content->rows());
        m_content->appear();
    }
    if (m_injector)
        m_injector->menuWillOpen();
    if (!wasVisible)
        Q_EMIT menuPresentedChanged(true);
}

void StatusItemController::menuAboutToHide()
{
    const bool wasVisible = m_menuVisible;
    m_menuVisible = false;
    if (m_injector)
        m_injector->menuDidClose();
    if (m_content)
        m_content->disappear();
    m_hud->setSuppressed(m_chatVisible);
    if (wasVisible)
        Q_EMIT menuPresentedChanged(false);
}

void StatusItemController::setHandlers(Handlers handlers)
{
    onLeftClick = std::move(handlers.leftClick);
    onRightClick = std::move(handlers.rightClick);
    if (handlers.menuPresentedChanged)
        connect(this, &StatusItemController::menuPresentedChanged, this, std::move(handlers.menuPresentedChanged));
}

void StatusItemController::closeMenu()
{
    if (m_menu->isVisible())
        m_menu->hide(); // aboutToHide does the rest
    else if (m_menuVisible)
        menuAboutToHide();
}

void StatusItemController::setChatPanelVisible(bool visible)
{
    m_chatVisible = visible;
    m_hud->setSuppressed(m_menuVisible || m_chatVisible);
}

void StatusItemController::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    m_tray->setToolTip(highlighted ? plainToolTip + QStringLiteral(" \u2014 chat open") : plainToolTip);
}

} // namespace vantrel
