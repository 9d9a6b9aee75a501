#include "Vantrel/Platform/PermissionBackend.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMediaDevices>

#include <X11/Xlib.h>

#include <cstdlib>
#include <functional>

namespace vantrel {

namespace {

class CheckBackend final : public PermissionBackend
{
public:
    explicit CheckBackend(std::function<bool()> check)
        : m_check(std::move(check))
    {
    }
    QCoro::Task<bool> isGranted() override { co_return m_check ? m_check() : false; }

private:
    std::function<bool()> m_check;
};

bool busHasService(const QDBusConnection &bus, const QString &name)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(name))
        return true;
    const QStringList activatable = bus.interface()->activatableServiceNames();
    return activatable.contains(name);
}

} // namespace

std::unique_ptr<PermissionBackend> PermissionBackend::screenRecording()
{
    return std::make_unique<CheckBackend>([] {
        const char *name = std::getenv("DISPLAY");
        if (!name || !*name)
            return false;
        Display *display = XOpenDisplay(name);
        if (!display)
            return false;
        XCloseDisplay(display);
        return true;
    });
}

std::unique_ptr<PermissionBackend> PermissionBackend::notifications()
{
    return std::make_unique<CheckBackend>(
        [] { return busHasService(QDBusConnection::sessionBus(), QStringLiteral("org.freedesktop.Notifications")); });
}

std::unique_ptr<PermissionBackend> PermissionBackend::microphone()
{
    return std::make_unique<CheckBackend>([] { return !QMediaDevices::audioInputs().isEmpty(); });
}

std::unique_ptr<PermissionBackend> PermissionBackend::camera()
{
    return std::make_unique<CheckBackend>([] { return !QMediaDevices::videoInputs().isEmpty(); });
}

std::unique_ptr<PermissionBackend> PermissionBackend::location()
{
    return std::make_unique<CheckBackend>(
        [] { return busHasService(QDBusConnection::systemBus(), QStringLiteral("org.freedesktop.GeoClue2")); });
}

std::unique_ptr<PermissionBackend> PermissionBackend::never()
{
    return std::make_unique<CheckBackend>(std::function<bool()>());
}

} // namespace vantrel
