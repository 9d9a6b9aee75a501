#include "KGlobalAccelShortcutService.h"

#include "DBusCall.h"

#include "VantrelKit/Logging/Logger.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QKeySequence>
#include <QPointer>

namespace vantrel {

namespace {

const QString daemonPath = QStringLiteral("/kglobalaccel");
const QString daemonInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString componentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
const QString componentFriendly = QStringLiteral("Vantrel");
// The daemon's setShortcut flags.
constexpr uint setPresent = 2;

const char *pressedSlot = SLOT(onPressed(QString, QString, qlonglong));
const char *releasedSlot = SLOT(onReleased(QString, QString, qlonglong));

Logger kdeShortcutsLog()
{
    return Logger::make(QStringLiteral("shortcuts"));
}

QDBusMessage daemonCall(const QString &method)
{
    return QDBusMessage::createMethodCall(KGlobalAccelShortcutService::service, daemonPath, daemonInterface, method);
}

QList<int> keysOf(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariant value = reply.arguments().constFirst();
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QList<int>>(value.value<QDBusArgument>());
    return value.value<QList<int>>();
}

QString describe(const QList<int> &keys)
{
    for (const int key : keys) {
        if (key != 0)
            return QKeySequence(key).toString(QKeySequence::NativeText);
    }
    return {};
}

} // namespace

KGlobalAccelShortcutService::KGlobalAccelShortcutService(QDBusConnection connection, int callTimeoutMs)
    : m_connection(std::move(connection))
    , m_callTimeoutMs(callTimeoutMs)
{
    qDBusRegisterMetaType<QList<int>>();
}

KGlobalAccelShortcutService::~KGlobalAccelShortcutService()
{
    // The keys stay the user's: inactive actions keep them for the next start.
    for (const DesktopShortcut &shortcut : std::as_const(m_active)) {
        QDBusMessage inactive = daemonCall(QStringLiteral("setInactive"));
        inactive << actionId(shortcut);
        m_connection.asyncCall(inactive);
    }
}

QCoro::Task<bool> KGlobalAccelShortcutService::isOffered(QDBusConnection connection, int timeoutMs)
{
    const QString bus = QStringLiteral("org.freedesktop.DBus");
    const QString busPath = QStringLiteral("/org/freedesktop/DBus");
    QDBusMessage owner = QDBusMessage::createMethodCall(bus, busPath, bus, QStringLiteral("NameHasOwner"));
    owner << service;
    const QDBusMessage owned = co_await awaitDBusCall(connection, owner, timeoutMs);
    if (owned.type() == QDBusMessage::ReplyMessage && owned.arguments().value(0).toBool())
        co_return true;
    // Not running yet: the bus may start it on the first call.
    const QDBusMessage activatable
        = QDBusMessage::createMethodCall(bus, busPath, bus, QStringLiteral("ListActivatableNames"));
    const QDBusMessage names = co_await awaitDBusCall(connection, activatable, timeoutMs);
    co_return names.type() == QDBusMessage::ReplyMessage &&names.arguments().value(0).toStringList().contains(service);
}

QStringList KGlobalAccelShortcutService::actionId(const DesktopShortcut &shortcut) const
{
    // Component unique name, action unique name, component friendly name, action friendly name.
    return { component, shortcut.id, componentFriendly, shortcut.description };
}

void KGlobalAccelShortcutService::listenTo(const QString &componentPath)
{
    if (componentPath == m_componentPath)
        return;
    if (!m_componentPath.isEmpty()) {
        m_connection.disconnect(
            service, m_componentPath, componentInterface, QStringLiteral("globalShortcutPressed"), this, pressedSlot);
        m_connection.disconnect(
            service, m_componentPath, componentInterface, QStringLiteral("globalShortcutReleased"), this, releasedSlot);
    }
    m_componentPath = componentPath;
    m_connection.connect(
        service, componentPath, componentInterface, QStringLiteral("globalShortcutPressed"), this, pressedSlot);
    m_connection.connect(
        service, componentPath, componentInterface, QStringLiteral("globalShortcutReleased"), this, releasedSlot);
}

QCoro::Task<std::optional<QHash<QString, QString>>> KGlobalAccelShortcutService::bind(QList<DesktopShortcut> shortcuts)
{
    QPointer<KGlobalAccelShortcutService> self(this);
    const QDBusConnection connection = m_connection;
    const int timeoutMs = m_callTimeoutMs;

    QSet<QString> wanted;
    for (const DesktopShortcut &shortcut : std::as_const(shortcuts))
        wanted.insert(shortcut.id);
    const QList<DesktopShortcut> previous = m_active.values();
    for (const DesktopShortcut &old : previous) {
        if (wanted.contains(old.id))
            continue;
        QDBusMessage inactive = daemonCall(QStringLiteral("setInactive"));
        inactive << actionId(old);
        co_await awaitDBusCall(connection, inactive, timeoutMs);
        if (!self)
            co_return std::nullopt;
        m_active.remove(old.id);
    }

    QHash<QString, QString> triggers;
    for (const DesktopShortcut &shortcut : std::as_const(shortcuts)) {
        const QStringList id = actionId(shortcut);
        QDBusMessage doRegister = daemonCall(QStringLiteral("doRegister"));
        doRegister << id;
        const QDBusMessage registered = co_await awaitDBusCall(connection, doRegister, timeoutMs);
        if (!self)
            co_return std::nullopt;
        if (registered.type() != QDBusMessage::ReplyMessage) {
            kdeShortcutsLog().warning(QStringLiteral("global shortcuts: KDE's daemon refused an action"),
                { { QStringLiteral("id"), shortcut.id }, { QStringLiteral("error"), registered.errorName() } });
            co_return std::nullopt;
        }
        QList<int> keys;
        if (shortcut.qtKey != 0)
            keys.append(shortcut.qtKey);
        QDBusMessage set = daemonCall(QStringLiteral("setShortcut"));
        set << id << QVariant::fromValue(keys) << setPresent;
        const QDBusMessage active = co_await awaitDBusCall(connection, set, timeoutMs);
        if (!self)
            co_return std::nullopt;
        if (active.type() != QDBusMessage::ReplyMessage) {
            kdeShortcutsLog().warning(QStringLiteral("global shortcuts: KDE's daemon refused a key"),
                { { QStringLiteral("id"), shortcut.id }, { QStringLiteral("error"), active.errorName() } });
            co_return std::nullopt;
        }
        m_active.insert(shortcut.id, shortcut);
        triggers.insert(shortcut.id, describe(keysOf(active)));
    }
    if (!shortcuts.isEmpty()) {
        QDBusMessage getComponent = daemonCall(QStringLiteral("getComponent"));
        getComponent << component;
        const QDBusMessage path = co_await awaitDBusCall(connection, getComponent, timeoutMs);
        if (!self)
            co_return std::nullopt;
        if (path.type() != QDBusMessage::ReplyMessage || path.arguments().isEmpty()) {
            kdeShortcutsLog().warning(QStringLiteral("global shortcuts: KDE's daemon has no component for the app"));
            co_return std::nullopt;
        }
        listenTo(qvariant_cast<QDBusObjectPath>(path.arguments().constFirst()).path());
    }
    kdeShortcutsLog().info(QStringLiteral("global shortcuts bound through KDE's daemon"),
        { { QStringLiteral("count"), QString::number(triggers.size()) } });
    co_return triggers;
}

void KGlobalAccelShortcutService::onPressed(const QString &componentUnique, const QString &actionUnique, qlonglong)
{
    if (componentUnique == component && m_active.contains(actionUnique))
        Q_EMIT activated(actionUnique);
}

void KGlobalAccelShortcutService::onReleased(const QString &componentUnique, const QString &actionUnique, qlonglong)
{
    if (componentUnique == component && m_active.contains(actionUnique))
        Q_EMIT deactivated(actionUnique);
}

} // namespace vantrel
