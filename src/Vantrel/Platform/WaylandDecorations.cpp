#include "WaylandDecorations.h"

#include <wayland-client.h>

namespace vantrel::WaylandDecorations {

namespace {

void announced(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    static_cast<QStringList *>(data)->append(QString::fromUtf8(interface));
}

void withdrawn(void *, wl_registry *, uint32_t)
{
}

const wl_registry_listener registryListener { announced, withdrawn };

} // namespace

std::optional<QStringList> compositorGlobals(const QByteArray &display)
{
    wl_display *connection = wl_display_connect(display.isEmpty() ? nullptr : display.constData());
    if (!connection)
        return std::nullopt;
    QStringList globals;
    wl_registry *registry = wl_display_get_registry(connection);
    wl_registry_add_listener(registry, &registryListener, &globals);
    // One round trip: the compositor sends every global it has before answering it.
    const bool answered = wl_display_roundtrip(connection) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(connection);
    if (!answered)
        return std::nullopt;
    return globals;
}

bool waylandPlatformFirst(const QByteArray &qpaPlatform)
{
    const QByteArray first = qpaPlatform.split(';').value(0).split(':').value(0).trimmed();
    return first == "wayland" || first.startsWith("wayland-");
}

bool compositorDrawsFrames(const QStringList &globals)
{
    return globals.contains(QStringLiteral("zxdg_decoration_manager_v1"));
}

void applyForProcess()
{
    if (qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_WINDOWDECORATION")
        || !waylandPlatformFirst(qgetenv("QT_QPA_PLATFORM")))
        return;
    const std::optional<QStringList> globals = compositorGlobals(qgetenv("WAYLAND_DISPLAY"));
    if (globals && compositorDrawsFrames(*globals))
        qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
}

} // namespace vantrel::WaylandDecorations
