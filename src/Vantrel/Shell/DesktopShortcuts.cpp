#include "DesktopShortcuts.h"

#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Logging/Logger.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QPointer>
#include <QTimer>

namespace vantrel {

namespace {

// A portal started on demand may take seconds to answer its first question: until it has,
// the settings say that the service is being looked for.
constexpr int findTimeoutMs = 25000;

Logger desktopShortcutsLog()
{
    return Logger::make(QStringLiteral("shortcuts"));
}

// A program path as a desktop's custom shortcut takes it (parsed like a shell word list).
QString quoted(const QString &program)
{
    if (!program.contains(QLatin1Char(' ')) && !program.contains(QLatin1Char('\'')))
        return program;
    QString escaped = program;
    escaped.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace

const QList<DesktopShortcut> &DesktopShortcuts::catalog()
{
    static const QList<DesktopShortcut> shortcuts {
        { toggleChat, QStringLiteral("Open or close the chat panel"), QStringLiteral("ALT+space"),
            (Qt::ALT | Qt::Key_Space).toCombined() },
        { openMainWindow, QStringLiteral("Show the Vantrel window"), QString(), 0 },
        // A key held alone (Right Alt on X11) is no shortcut a desktop binds by default: the user
        // picks one.
        { pushToTalkHold, QStringLiteral("Push to talk (hold to talk)"), QString(), 0 },
        { pushToTalk, QStringLiteral("Push to talk (press to start, press again to stop)"), QStringLiteral("CTRL+j"),
            (Qt::CTRL | Qt::Key_J).toCombined() },
    };
    return shortcuts;
}

DesktopShortcuts::Dependencies DesktopShortcuts::live()
{
    Dependencies deps;
    deps.findService = []() -> QCoro::Task<std::unique_ptr<DesktopShortcutService>> {
        co_return co_await DesktopShortcutService::find(QDBusConnection::sessionBus(), findTimeoutMs);
    };
    deps.program = QCoreApplication::applicationFilePath();
    return deps;
}

DesktopShortcuts::DesktopShortcuts(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    runDetached(findService(), QStringLiteral("finding the desktop's shortcut service"));
}

DesktopShortcuts::~DesktopShortcuts() = default;

DesktopShortcuts *DesktopShortcuts::current()
{
    return SharedInstance<DesktopShortcuts>::current();
}

QCoro::Task<void> DesktopShortcuts::findService()
{
    QPointer<DesktopShortcuts> self(this);
    std::unique_ptr<DesktopShortcutService> found;
    if (m_deps.findService)
        found = co_await m_deps.findService();
    if (!self)
        co_return;
    m_serviceObject = std::move(found);
    if (!m_serviceObject) {
        m_service = Service::none;
        desktopShortcutsLog().info(
            QStringLiteral("global shortcuts: the desktop has no shortcut service; commands stand in"));
    } else {
        m_service = m_serviceObject->kind() == DesktopShortcutService::Kind::portal ? Service::portal : Service::kde;
        connect(m_serviceObject.get(), &DesktopShortcutService::activated, this,
            [this](const QString &id) { dispatch(id, true); });
        connect(m_serviceObject.get(), &DesktopShortcutService::deactivated, this,
            [this](const QString &id) { dispatch(id, false); });
    }
    Q_EMIT changed();
    scheduleSync();
}

void DesktopShortcuts::want(const QString &id, std::function<void(bool)> changed)
{
    const bool known = std::any_of(
        catalog().cbegin(), catalog().cend(), [&id](const DesktopShortcut &shortcut) { return shortcut.id == id; });
    if (!known || !changed)
        return;
    m_handlers.insert(id, std::move(changed));
    scheduleSync();
}

void DesktopShortcuts::release(const QString &id)
{
    if (m_handlers.remove(id) > 0)
        scheduleSync();
}

QString DesktopShortcuts::fallbackCommand(const QString &id) const
{
    return commandFor(m_deps.program, id);
}

QString DesktopShortcuts::commandFor(const QString &programPath, const QString &id)
{
    const QString program = quoted(programPath);
    if (id == toggleChat)
        return program + QLatin1Char(' ') + toggleChatSwitch;
    if (id == pushToTalk)
        return program + QLatin1Char(' ') + pushToTalkSwitch;
    if (id == openMainWindow)
        return program;
    return {};
}

void DesktopShortcuts::scheduleSync()
{
    if (m_syncQueued)
        return;
    m_syncQueued = true;
    // The changes of one turn (the hot key and both push-to-talk triggers at once) make one
    // binding, so the desktop asks the user once.
    QTimer::singleShot(0, this, [this] {
        m_syncQueued = false;
        runDetached(sync(), QStringLiteral("binding the desktop's shortcuts"));
    });
}

QCoro::Task<void> DesktopShortcuts::sync()
{
    if (m_syncing || !hasService())
        co_return;
    m_syncing = true;
    QPointer<DesktopShortcuts> self(this);
    while (true) {
        QList<DesktopShortcut> wanted;
        QStringList ids;
        for (const DesktopShortcut &shortcut : catalog()) {
            if (m_handlers.contains(shortcut.id)) {
                wanted.append(shortcut);
                ids.append(shortcut.id);
            }
        }
        // A refused binding is not asked again until the wanted set changes.
        if (ids == m_boundIds)
            break;
        std::optional<QHash<QString, QString>> bound;
        try {
            bound = co_await m_serviceObject->bind(wanted);
        } catch (...) {
            // A later change may bind again.
            if (self)
                m_syncing = false;
            throw;
        }
        if (!self)
            co_return;
        m_boundIds = ids;
        m_refused = !bound.has_value();
        m_bound.clear();
        if (bound) {
            // Only what was asked for counts as bound, whatever else the answer names.
            for (const QString &id : std::as_const(ids)) {
                if (bound->contains(id))
                    m_bound.insert(id, bound->value(id));
            }
        }
        Q_EMIT changed();
    }
    m_syncing = false;
}

void DesktopShortcuts::dispatch(const QString &id, bool down)
{
    const auto handler = m_handlers.value(id);
    if (handler)
        handler(down);
}

} // namespace vantrel
