#include "RemoteDesktopPermissionBackend.h"

#include "XdgDesktopPortal.h"

namespace vantrel {

RemoteDesktopPermissionBackend::RemoteDesktopPermissionBackend(QDBusConnection connection, int timeoutMs, bool remember)
    : m_connection(std::move(connection))
    , m_timeoutMs(timeoutMs)
    , m_remembered(remember ? std::make_shared<RememberedAnswer>(m_connection, XdgDesktopPortal::service) : nullptr)
{
}

QCoro::Task<bool> RemoteDesktopPermissionBackend::granted()
{
    const std::shared_ptr<RememberedAnswer> remembered = m_remembered;
    if (remembered && remembered->answer())
        co_return *remembered->answer();
    const quint64 askedAt = remembered ? remembered->generation() : 0;
    XdgDesktopPortal portal(m_connection);
    const std::optional<QVariant> devices = co_await portal.property(
        QStringLiteral("org.freedesktop.portal.RemoteDesktop"), QStringLiteral("AvailableDeviceTypes"), m_timeoutMs);
    // A bit mask of keyboard (1), pointer (2) and touchscreen (4).
    const bool answer = devices.has_value() && (devices->toUInt() & 1u) != 0;
    // A portal that did not answer in time says nothing lasting.
    if (remembered && devices.has_value())
        remembered->remember(answer, askedAt);
    co_return answer;
}

} // namespace vantrel
