#include "PortalShortcutService.h"

#include "XdgDesktopPortal.h"

#include "VantrelKit/Logging/Logger.h"

#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QPointer>

#include <chrono>

namespace vantrel {

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcutEntry &entry)
{
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcutEntry &entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

namespace {

Logger portalShortcutsLog()
{
    return Logger::make(QStringLiteral("shortcuts"));
}

const char *activatedSlot = SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap));
const char *deactivatedSlot = SLOT(onDeactivated(QDBusObjectPath, QString, qulonglong, QVariantMap));

// The session handle of CreateSession's results: a string in the portal's interface
// description, an object path from some portals.
QString sessionOf(const QVariantMap &results)
{
    const QVariant value = results.value(QStringLiteral("session_handle"));
    if (value.canConvert<QDBusObjectPath>() && value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// The shortcuts the desktop bound, each with its key as the desktop describes it. An answer
// without the list (it is the portal's to give) leaves every asked shortcut bound.
QHash<QString, QString> triggersOf(const QVariantMap &results, const QList<DesktopShortcut> &asked)
{
    QHash<QString, QString> triggers;
    const QVariant value = results.value(QStringLiteral("shortcuts"));
    if (value.userType() != qMetaTypeId<QDBusArgument>()) {
        for (const DesktopShortcut &shortcut : asked)
            triggers.insert(shortcut.id, QString());
        return triggers;
    }
    const auto entries = qdbus_cast<QList<PortalShortcutEntry>>(value.value<QDBusArgument>());
    for (const PortalShortcutEntry &entry : entries)
        triggers.insert(entry.id, entry.properties.value(QStringLiteral("trigger_description")).toString());
    return triggers;
}

} // namespace

void PortalShortcutService::registerTypes()
{
    // The signal slots' types are found by name, which QtDBus knows only once registered.
    qRegisterMetaType<QDBusObjectPath>();
    qDBusRegisterMetaType<PortalShortcutEntry>();
    qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
}

PortalShortcutService::PortalShortcutService(QDBusConnection connection, int callTimeoutMs, int bindTimeoutMs)
    : m_connection(std::move(connection))
    , m_callTimeoutMs(callTimeoutMs)
    , m_bindTimeoutMs(bindTimeoutMs)
{
    registerTypes();
    m_connection.connect(XdgDesktopPortal::service, XdgDesktopPortal::objectPath, interface,
        QStringLiteral("Activated"), this, activatedSlot);
    m_connection.connect(XdgDesktopPortal::service, XdgDesktopPortal::objectPath, interface,
        QStringLiteral("Deactivated"), this, deactivatedSlot);
}

PortalShortcutService::~PortalShortcutService()
{
    closeSession();
}

QCoro::Task<bool> PortalShortcutService::isOffered(QDBusConnection connection, int timeoutMs)
{
    XdgDesktopPortal portal(connection);
    const auto version = co_await portal.property(interface, QStringLiteral("version"), timeoutMs);
    co_return version.has_value() && version->toUInt() >= 1;
}

void PortalShortcutService::closeSession()
{
    if (m_session.isEmpty())
        return;
    XdgDesktopPortal(m_connection).closeSession(m_session);
    m_session.clear();
}

QCoro::Task<std::optional<QHash<QString, QString>>> PortalShortcutService::bind(QList<DesktopShortcut> shortcuts)
{
    QPointer<PortalShortcutService> self(this);
    closeSession();
    if (shortcuts.isEmpty())
        co_return QHash<QString, QString>();
    // A portal of its own: the service may go while the desktop's dialog is open.
    XdgDesktopPortal portal(m_connection);
    const std::chrono::milliseconds callLimit(m_callTimeoutMs);
    const std::chrono::milliseconds bindLimit(m_bindTimeoutMs);

    // Named first (docs/coroutines.md, rule 2).
    const QVariantList noArguments;
    const QVariantMap noOptions;
    const QVariantMap createOptions { { QStringLiteral("session_handle_token"), XdgDesktopPortal::newToken() } };
    const PortalResponse created
        = co_await portal.request(interface, QStringLiteral("CreateSession"), noArguments, createOptions, callLimit);
    const QString session = sessionOf(created.results);
    if (created.status != PortalResponse::Status::success || session.isEmpty()) {
        portalShortcutsLog().warning(QStringLiteral("global shortcuts: the portal made no session"),
            { { QStringLiteral("error"), created.error } });
        co_return std::nullopt;
    }
    if (!self) {
        // Gone meanwhile: the session must not outlive it.
        portal.closeSession(session);
        co_return std::nullopt;
    }
    m_session = session;

    QList<PortalShortcutEntry> entries;
    for (const DesktopShortcut &shortcut : std::as_const(shortcuts)) {
        PortalShortcutEntry entry { shortcut.id, { { QStringLiteral("description"), shortcut.description } } };
        if (!shortcut.preferredTrigger.isEmpty())
            entry.properties.insert(QStringLiteral("preferred_trigger"), shortcut.preferredTrigger);
        entries.append(entry);
    }
    const QVariantList bindArguments { QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(entries),
        QString() };
    const PortalResponse bound
        = co_await portal.request(interface, QStringLiteral("BindShortcuts"), bindArguments, noOptions, bindLimit);
    if (bound.status != PortalResponse::Status::success) {
        portalShortcutsLog().warning(QStringLiteral("global shortcuts: the desktop did not bind them"),
            { { QStringLiteral("refused"), bound.refused() ? QStringLiteral("yes") : QStringLiteral("no") },
                { QStringLiteral("error"), bound.error } });
        if (self && self->m_session == session)
            self->closeSession();
        else
            portal.closeSession(session);
        co_return std::nullopt;
    }
    const QHash<QString, QString> triggers = triggersOf(bound.results, shortcuts);
    portalShortcutsLog().info(QStringLiteral("global shortcuts bound through the portal"),
        { { QStringLiteral("count"), QString::number(triggers.size()) } });
    co_return triggers;
}

void PortalShortcutService::onActivated(
    const QDBusObjectPath &session, const QString &id, qulonglong, const QVariantMap &)
{
    if (!m_session.isEmpty() && session.path() == m_session)
        Q_EMIT activated(id);
}

void PortalShortcutService::onDeactivated(
    const QDBusObjectPath &session, const QString &id, qulonglong, const QVariantMap &)
{
    if (!m_session.isEmpty() && session.path() == m_session)
        Q_EMIT deactivated(id);
}

} // namespace vantrel
