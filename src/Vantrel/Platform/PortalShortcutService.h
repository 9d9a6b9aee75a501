#pragma once
// Global shortcuts through the desktop portal's GlobalShortcuts interface.
//
// bind() closes the session of the previous binding, if any, makes a new session and binds the
// shortcuts to it in one BindShortcuts call (the portal takes a session's shortcuts once); the
// desktop may show its dialog for them, which the call waits for. Activated and Deactivated of
// this session become activated() and deactivated(); those of other sessions are ignored.
// The session is closed when the service goes.

#include "DesktopShortcutService.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QVariantMap>

namespace vantrel {

// One element of the portal's a(sa{sv}) shortcut lists.
struct PortalShortcutEntry
{
    QString id;
    QVariantMap properties;
};
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcutEntry &entry);
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcutEntry &entry);

class PortalShortcutService final : public DesktopShortcutService
{
    Q_OBJECT
public:
    static inline const QString interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

    // `bindTimeoutMs` bounds the wait for the user's answer to the desktop's dialog.
    explicit PortalShortcutService(QDBusConnection connection, int callTimeoutMs = 5000, int bindTimeoutMs = 300000);
    ~PortalShortcutService() override;

    // Registers the D-Bus types of the shortcut lists (done by the constructor; for stand-ins).
    static void registerTypes();

    // Whether the portal offers the interface.
    static QCoro::Task<bool> isOffered(QDBusConnection connection, int timeoutMs);

    Kind kind() const override { return Kind::portal; }
    QCoro::Task<std::optional<QHash<QString, QString>>> bind(QList<DesktopShortcut> shortcuts) override;

    QString sessionHandle() const { return m_session; }

private Q_SLOTS:
    void onActivated(const QDBusObjectPath &session, const QString &id, qulonglong timestamp, const QVariantMap &);
    void onDeactivated(const QDBusObjectPath &session, const QString &id, qulonglong timestamp, const QVariantMap &);

private:
    void closeSession();

    QDBusConnection m_connection;
    int m_callTimeoutMs;
    int m_bindTimeoutMs;
    QString m_session;
};

} // namespace vantrel

Q_DECLARE_METATYPE(vantrel::PortalShortcutEntry)
