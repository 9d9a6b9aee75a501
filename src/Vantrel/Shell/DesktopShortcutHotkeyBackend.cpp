#include "DesktopShortcutHotkeyBackend.h"

namespace vantrel {

DesktopShortcutHotkeyBackend::DesktopShortcutHotkeyBackend(DesktopShortcuts &shortcuts, DesktopShortcutRoutes routes)
    : m_shortcuts(&shortcuts)
    , m_routes(std::move(routes))
{
}

DesktopShortcutHotkeyBackend::~DesktopShortcutHotkeyBackend()
{
    ungrab();
    unwatchHeldKey();
    while (!m_named.isEmpty()) {
        const QString name = m_named.constFirst().first;
        m_named.removeFirst();
        releaseIfUnused(shortcutOf(name));
    }
}

QString DesktopShortcutHotkeyBackend::shortcutOf(const QString &name) const
{
    return m_routes.chords.value(name, m_routes.actions.value(name));
}

bool DesktopShortcutHotkeyBackend::usable() const
{
    return m_shortcuts && m_shortcuts->service() != DesktopShortcuts::Service::none;
}

bool DesktopShortcutHotkeyBackend::grab(std::function<void()> pressed)
{
    if (m_routes.grab.isEmpty() || !m_shortcuts || !pressed)
        return false;
    m_grabbed = std::move(pressed);
    m_shortcuts->want(m_routes.grab, [this](bool down) {
        if (down && m_grabbed)
            m_grabbed();
    });
    return usable();
}

void DesktopShortcutHotkeyBackend::ungrab()
{
    if (!m_grabbed)
        return;
    m_grabbed = nullptr;
    if (m_shortcuts)
        m_shortcuts->release(m_routes.grab);
}

void DesktopShortcutHotkeyBackend::wantPresses(const QString &id)
{
    m_shortcuts->want(id, [this, id](bool down) {
        if (!down)
            return;
        for (const auto &[name, pressed] : std::as_const(m_named)) {
            if (shortcutOf(name) == id) {
                const std::function<void()> handler = pressed;
                handler();
                return;
            }
        }
    });
}

void DesktopShortcutHotkeyBackend::releaseIfUnused(const QString &id)
{
    if (id.isEmpty() || !m_shortcuts)
        return;
    for (const auto &[name, pressed] : std::as_const(m_named)) {
        if (shortcutOf(name) == id)
            return;
    }
    m_shortcuts->release(id);
}

bool DesktopShortcutHotkeyBackend::grabNamed(
    const QHash<QString, QString> &routes, const QString &name, std::function<void()> pressed)
{
    const QString id = routes.value(name);
    if (id.isEmpty() || !m_shortcuts || !pressed)
        return false;
    ungrabNamed(routes, name);
    m_named.append({ name, std::move(pressed) });
    wantPresses(id);
    return usable();
}

void DesktopShortcutHotkeyBackend::ungrabNamed(const QHash<QString, QString> &routes, const QString &name)
{
    const auto it
        = std::find_if(m_named.cbegin(), m_named.cend(), [&name](const auto &grab) { return grab.first == name; });
    if (it == m_named.cend())
        return;
    m_named.erase(it);
    releaseIfUnused(routes.value(name));
}

bool DesktopShortcutHotkeyBackend::grabChord(const QString &name, HotkeyChord, std::function<void()> pressed)
{
    return grabNamed(m_routes.chords, name, std::move(pressed));
}

void DesktopShortcutHotkeyBackend::ungrabChord(const QString &name)
{
    ungrabNamed(m_routes.chords, name);
}

bool DesktopShortcutHotkeyBackend::grabAction(const QString &name, std::function<void()> pressed)
{
    return grabNamed(m_routes.actions, name, std::move(pressed));
}

void DesktopShortcutHotkeyBackend::ungrabAction(const QString &name)
{
    ungrabNamed(m_routes.actions, name);
}

bool DesktopShortcutHotkeyBackend::watchHeldKey(quint32 keysym, std::function<void(bool down)> changed)
{
    const QString id = m_routes.heldKeys.value(keysym);
    if (id.isEmpty() || !m_shortcuts || !changed)
        return false;
    unwatchHeldKey();
    m_heldKey = keysym;
    m_shortcuts->want(id, std::move(changed));
    return usable();
}

void DesktopShortcutHotkeyBackend::unwatchHeldKey()
{
    if (m_heldKey == 0)
        return;
    const QString id = m_routes.heldKeys.value(m_heldKey);
    m_heldKey = 0;
    if (m_shortcuts)
        m_shortcuts->release(id);
}

} // namespace vantrel
