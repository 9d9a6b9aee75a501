#pragma once
// The desktop's global shortcut services as the app's tests need them, to register on a private
// session bus. Debian 12 cannot run the real ones here: its xdg-desktop-portal (1.16) has the
// GlobalShortcuts interface only with a desktop backend that implements it (KDE Plasma's, which
// needs a running Plasma session and KWin; GNOME 43's has none), and KDE's kglobalaccel daemon
// grabs keys through a running KWin or X server. So these stand-ins answer the same D-Bus calls
// and send the same signals as the documented interfaces, and keep what they were asked.
//
// StandInGlobalShortcutsPortal: "org.freedesktop.portal.Desktop" at "/org/freedesktop/portal/
// desktop" with org.freedesktop.portal.GlobalShortcuts (version 1): CreateSession and
// BindShortcuts answer through Request::Response signals on the request path the caller's
// handle_token names; sessions are objects with Session.Close.
// StandInKGlobalAccel: "org.kde.kglobalaccel" at "/kglobalaccel" with org.kde.KGlobalAccel
// (doRegister, setShortcut, getComponent, setInactive); presses and releases are the
// component's globalShortcutPressed/Released signals.

#include "Vantrel/Platform/PortalShortcutService.h"
#include "Vantrel/Platform/XdgDesktopPortal.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace vantrel::test {

class StandInPortalSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")
public:
    bool closed = false;
public Q_SLOTS:
    void Close() { closed = true; }
};

class StandInGlobalShortcutsPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    explicit StandInGlobalShortcutsPortal(QDBusConnection connection)
        : m_connection(std::move(connection))
    {
        PortalShortcutService::registerTypes();
    }

    // Takes the portal's name and path on the bus.
    bool publish()
    {
        return m_connection.registerObject(XdgDesktopPortal::objectPath, this,
                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
            && m_connection.registerService(XdgDesktopPortal::service);
    }

    uint version() const { return 1; }

    struct Binding
    {
        QString session;
        QList<PortalShortcutEntry> shortcuts;
    };
    QStringList sessions; // made, in order
    QList<Binding> bindings;
    // The Response code of BindShortcuts: 0 bound, 1 the user cancelled the dialog.
    uint bindResponse = 0;
    // The keys the "user" chose, answered as trigger descriptions.
    QHash<QString, QString> triggers;

    bool isClosed(const QString &session) const
    {
        for (const auto &[path, object] : m_sessions) {
            if (path == session)
                return object->closed;
        }
        return false;
    }
    QStringList ids(int binding) const
    {
        QStringList out;
        for (const PortalShortcutEntry &entry : bindings.value(binding).shortcuts)
            out << entry.id;
        return out;
    }

    // A key of a shortcut goes down (Activated) or up (Deactivated) in a session.
    void press(const QString &session, const QString &id) { shortcutSignal(QStringLiteral("Activated"), session, id); }
    void release(const QString &session, const QString &id)
    {
        shortcutSignal(QStringLiteral("Deactivated"), session, id);
    }

public Q_SLOTS:
    QDBusObjectPath CreateSession(const QVariantMap &options)
    {
        const QString sender = message().service();
        const QString request = requestPath(sender, options.value(QStringLiteral("handle_token")).toString());
        const QString session = pathFor(
            QStringLiteral("session"), sender, options.value(QStringLiteral("session_handle_token")).toString());
        auto object = std::make_unique<StandInPortalSession>();
        m_connection.registerObject(session, object.get(), QDBusConnection::ExportAllSlots);
        m_sessions.emplace_back(session, std::move(object));
        sessions << session;
        respond(request, 0, { { QStringLiteral("session_handle"), session } });
        return QDBusObjectPath(request);
    }

    // The type fully named: QtDBus finds a slot's argument types by the names moc wrote down.
    QDBusObjectPath BindShortcuts(const QDBusObjectPath &session, const QList<vantrel::PortalShortcutEntry> &shortcuts,
        const QString &, const QVariantMap &options)
    {
        const QString request
            = requestPath(message().service(), options.value(QStringLiteral("handle_token")).toString());
        bindings.append({ session.path(), shortcuts });
        QList<PortalShortcutEntry> bound;
        for (const PortalShortcutEntry &entry : shortcuts) {
            bound.append({ entry.id,
                { { QStringLiteral("description"), entry.properties.value(QStringLiteral("description")) },
                    { QStringLiteral("trigger_description"), triggers.value(entry.id) } } });
        }
        respond(request, bindResponse,
            bindResponse == 0 ? QVariantMap { { QStringLiteral("shortcuts"), QVariant::fromValue(bound) } }
                              : QVariantMap());
        return QDBusObjectPath(request);
    }

private:
    QString pathFor(const QString &kind, QString sender, const QString &token) const
    {
        sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
        return XdgDesktopPortal::objectPath + QLatin1Char('/') + kind + QLatin1Char('/') + sender + QLatin1Char('/')
            + token;
    }
    QString requestPath(const QString &sender, const QString &token) const
    {
        return pathFor(QStringLiteral("request"), sender, token);
    }
    // The Response comes after the method's reply, as the portal sends it.
    void respond(const QString &request, uint code, const QVariantMap &results)
    {
        QTimer::singleShot(0, this, [this, request, code, results] {
            QDBusMessage signal = QDBusMessage::createSignal(
                request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            signal << code << results;
            m_connection.send(signal);
        });
    }
    void shortcutSignal(const QString &name, const QString &session, const QString &id)
    {
        QDBusMessage signal
            = QDBusMessage::createSignal(XdgDesktopPortal::objectPath, PortalShortcutService::interface, name);
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1234) << QVariantMap();
        m_connection.send(signal);
    }

    QDBusConnection m_connection;
    std::vector<std::pair<QString, std::unique_ptr<StandInPortalSession>>> m_sessions;
};

class StandInKGlobalAccel : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KGlobalAccel")
public:
    explicit StandInKGlobalAccel(QDBusConnection connection)
        : m_connection(std::move(connection))
    {
    }

    bool publish()
    {
        return m_connection.registerObject(QStringLiteral("/kglobalaccel"), this, QDBusConnection::ExportAllSlots)
            && m_connection.registerService(QStringLiteral("org.kde.kglobalaccel"));
    }

    struct Set
    {
        QStringList actionId;
        QList<int> keys;
        uint flags = 0;
    };
    QList<QStringList> registered;
    QList<Set> set;
    QList<QStringList> inactive;
    // Keys the user chose earlier, answered in place of those offered (the daemon's autoloading).
    QHash<QString, QList<int>> userKeys;

    QString componentPath() const { return QStringLiteral("/component/ai_vantrel_Vantrel"); }
    void press(const QString &component, const QString &action)
    {
        componentSignal(QStringLiteral("globalShortcutPressed"), component, action);
    }
    void release(const QString &component, const QString &action)
    {
        componentSignal(QStringLiteral("globalShortcutReleased"), component, action);
    }

public Q_SLOTS:
    void doRegister(const QStringList &actionId) { registered.append(actionId); }
    QList<int> setShortcut(const QStringList &actionId, const QList<int> &keys, uint flags)
    {
        set.append({ actionId, keys, flags });
        return userKeys.value(actionId.value(1), keys);
    }
    QDBusObjectPath getComponent(const QString &) { return QDBusObjectPath(componentPath()); }
    void setInactive(const QStringList &actionId) { inactive.append(actionId); }

private:
    void componentSignal(const QString &name, const QString &component, const QString &action)
    {
        QDBusMessage signal
            = QDBusMessage::createSignal(componentPath(), QStringLiteral("org.kde.kglobalaccel.Component"), name);
        signal << component << action << qlonglong(1234);
        m_connection.send(signal);
    }

    QDBusConnection m_connection;
};

} // namespace vantrel::test
