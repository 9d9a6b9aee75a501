#include "GlobalHotkey.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "VantrelKit/Logging/Logger.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include "Vantrel/Platform/SessionType.h"
#include "Vantrel/Platform/X11HotkeyBackend.h"
#include "Vantrel/Shell/DesktopShortcutHotkeyBackend.h"

namespace vantrel {

GlobalHotkey::GlobalHotkey(std::unique_ptr<HotkeyBackend> backend, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
{
}

GlobalHotkey::~GlobalHotkey()
{
    unregister();
}

GlobalHotkey &GlobalHotkey::shared()
{
    return SharedInstance<GlobalHotkey>::get();
}

std::unique_ptr<HotkeyBackend> GlobalHotkey::makePlatformBackend(
    DesktopShortcuts *desktop, const DesktopShortcutRoutes *routes)
{
    const auto logger = Logger::make(QStringLiteral("lifecycle"));
    const QString platform = QGuiApplication::platformName();
    if (desktop && routes)
        return std::make_unique<DesktopShortcutHotkeyBackend>(*desktop, *routes);
    if (isWaylandSession()) {
        // X grabs would see keys only while an XWayland window has the focus.
        logger.info(QStringLiteral("global hot key skipped: a Wayland session without the desktop's shortcuts"));
        return std::make_unique<NoHotkeyBackend>();
    }
    if (platform == QLatin1String("xcb")) {
        if (auto backend = X11HotkeyBackend::connect())
            return backend;
        logger.warning(QStringLiteral("global hot key unavailable: no X11 connection"));
        return std::make_unique<NoHotkeyBackend>();
    }
    // Offscreen has no keyboard.
    logger.info(QStringLiteral("global hot key skipped"), { { QStringLiteral("platform"), platform } });
    return std::make_unique<NoHotkeyBackend>();
}

DesktopShortcutRoutes GlobalHotkey::desktopRoutes()
{
    DesktopShortcutRoutes routes;
    routes.grab = DesktopShortcuts::toggleChat;
    routes.actions.insert(mainWindowAction, DesktopShortcuts::openMainWindow);
    return routes;
}

std::function<void()> GlobalHotkey::deferred(std::function<void()> GlobalHotkey::*handler)
{
    QPointer<GlobalHotkey> self(this);
    return [self, handler] {
        if (!self)
            return;
        QTimer::singleShot(0, self, [self, handler] {
            if (self && (self.data()->*handler))
                (self.data()->*handler)();
        });
    };
}

void GlobalHotkey::registerHandler(std::function<void()> handler)
{
    if (m_registered)
        return;
    m_handler = std::move(handler);
    m_registered = m_backend->grab(deferred(&GlobalHotkey::m_handler));
    if (!m_registered)
        m_handler = nullptr;
    m_refused = !m_registered && m_backend->grabsFromServer();
    if (m_refused)
        Logger::make(QStringLiteral("lifecycle"))
            .warning(QStringLiteral("global hot key Alt+Space is held by another program; the settings offer a "
                                    "command to bind instead"));
    Q_EMIT registrationChanged();
}

void GlobalHotkey::registerMainWindowHandler(std::function<void()> handler)
{
    if (m_mainWindowRegistered)
        return;
    m_mainWindowHandler = std::move(handler);
    m_mainWindowRegistered = m_backend->grabAction(mainWindowAction, deferred(&GlobalHotkey::m_mainWindowHandler));
    if (!m_mainWindowRegistered)
        m_mainWindowHandler = nullptr;
}

void GlobalHotkey::unregister()
{
    if (m_registered)
        m_backend->ungrab();
    if (m_mainWindowRegistered)
        m_backend->ungrabAction(mainWindowAction);
    const bool changed = m_registered || m_refused;
    m_registered = false;
    m_refused = false;
    m_mainWindowRegistered = false;
    m_handler = nullptr;
    m_mainWindowHandler = nullptr;
    if (changed)
        Q_EMIT registrationChanged();
}

} // namespace vantrel
