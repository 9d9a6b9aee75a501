#pragma once
// Permissions answered over D-Bus, asked asynchronously with a short timeout.
//
// DBusServicePermissionBackend: granted when a service name has an owner on the bus or can be
// started by it (notifications: "org.freedesktop.Notifications" on the session bus).
// AtSpiPermissionBackend: accessibility, granted when the AT-SPI bus answers: the session
// bus's "org.a11y.Bus" gives a non-empty address for it.
// PortalPermissionBackend: on Wayland, where the desktop asks the user each time (screen
// recording through the ScreenCast portal), granted when the desktop portal offers the
// interface: its "version" property answers. There is no lasting grant to read.
//
// Made with `remember`, a backend keeps its answer until the service it asks changes owner on
// the bus (it appears, goes or is replaced): the node registration loop asks about once a
// second, and each question is a round trip through the bus daemon.

#include "PermissionBackend.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QString>

#include <memory>
#include <optional>

namespace vantrel {

// An answer kept until the watched service changes owner on the bus.
class RememberedAnswer
{
public:
    RememberedAnswer(const QDBusConnection &connection, const QString &service);
    std::optional<bool> answer() const { return m_answer; }
    // Kept unless the owner changed while the question was on its way.
    void remember(bool answer, quint64 askedAt);
    quint64 generation() const { return m_generation; }

private:
    QDBusServiceWatcher m_watcher;
    std::optional<bool> m_answer;
    quint64 m_generation = 0;
};

class DBusServicePermissionBackend final : public PermissionBackend
{
public:
    DBusServicePermissionBackend(
        QDBusConnection connection, QString service, int timeoutMs = 3000, bool remember = false);
    QCoro::Task<bool> granted() override;
    std::optional<bool> knownAnswer() const override { return m_remembered ? m_remembered->answer() : std::nullopt; }

private:
    QDBusConnection m_connection;
    QString m_service;
    int m_timeoutMs;
    std::shared_ptr<RememberedAnswer> m_remembered;
};

class PortalPermissionBackend final : public PermissionBackend
{
public:
    PortalPermissionBackend(QDBusConnection connection, QString interface, int timeoutMs = 3000, bool remember = false);
    QCoro::Task<bool> granted() override;
    std::optional<bool> knownAnswer() const override { return m_remembered ? m_remembered->answer() : std::nullopt; }

private:
    QDBusConnection m_connection;
    QString m_interface;
    int m_timeoutMs;
    std::shared_ptr<RememberedAnswer> m_remembered;
};

class AtSpiPermissionBackend final : public PermissionBackend
{
public:
    explicit AtSpiPermissionBackend(QDBusConnection connection, int timeoutMs = 3000, bool remember = false);
    QCoro::Task<bool> granted() override;
    std::optional<bool> knownAnswer() const override { return m_remembered ? m_remembered->answer() : std::nullopt; }

private:
    QDBusConnection m_connection;
    int m_timeoutMs;
    std::shared_ptr<RememberedAnswer> m_remembered;
};

} // namespace vantrel
