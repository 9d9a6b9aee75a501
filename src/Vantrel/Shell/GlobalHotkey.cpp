#include "GlobalHotkey.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "VantrelKit/Logging/Logger.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include "Vantrel/Platform/X11HotkeyBackend.h"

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

std::unique_ptr<HotkeyBackend> GlobalHotkey::makePlatformBackend()
{
    const auto logger = Logger::make(QStringLiteral("lifecycle"));
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        if (auto backend = X11HotkeyBackend::connect())
            return backend;
        logger.warning(QStringLiteral("global hot key unavailable: no X11 connection"));
        return std::make_unique<NoHotkeyBackend>();
    }
    // Wayland offers no global grabs to ordinary clients; offscreen has no keyboard.
    logger.info(QStringLiteral("global hot key skipped"), { { QStringLiteral("platform"), platform } });
    return std::make_unique<NoHotkeyBackend>();
}

void GlobalHotkey::registerHandler(std::function<void()> handler)
{
    if (m_registered)
        return;
    m_handler = std::move(handler);
    QPointer<GlobalHotkey> self(this);
    m_registered = m_backend->grab([self] {
        if (!self)
            return;
        QTimer::singleShot(0, self, [self] {
            if (self && self->m_handler)
                self->m_handler();
        });
    });
    if (!m_registered)
        m_handler = nullptr;
}

void GlobalHotkey::unregister()
{
    if (m_registered)
        m_backend->ungrab();
    m_registered = false;
    m_handler = nullptr;
}

} // namespace vantrel
