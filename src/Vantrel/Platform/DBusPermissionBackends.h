#pragma once
// Permissions answered over D-Bus, asked asynchronously with a short timeout.
//
// DBusServicePermissionBackend: granted when a service name has an owner on the bus or can be
// started by it (notifications: "org.freedesktop.Notifications" on the session bus).
// AtSpiPermissionBackend: accessibility, granted when the AT-SPI bus answers: the session
// bus's "org.a11y.Bus" gives a non-empty address for it.

#include "PermissionBackend.h"

#include <QDBusConnection>
#include <QString>

namespace vantrel {

class DBusServicePermissionBackend final : public PermissionBackend
{
public:
    DBusServicePermissionBackend(QDBusConnection connection, QString service, int timeoutMs = 3000);
    QCoro::Task<bool> granted() override;

private:
    QDBusConnection m_connection;
    QString m_service;
    int m_timeoutMs;
};

class AtSpiPermissionBackend final : public PermissionBackend
{
public:
    explicit AtSpiPermissionBackend(QDBusConnection connection, int timeoutMs = 3000);
    QCoro::Task<bool> granted() override;

private:
    QDBusConnection m_connection;
    int m_timeoutMs;
};

} // namespace vantrel
