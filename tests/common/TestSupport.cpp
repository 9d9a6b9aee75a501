#include "TestSupport.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <vector>

#include <sys/stat.h>

namespace vantrel::test {

bool runVoidTask(QCoro::Task<void> &&task, int timeoutMs, std::source_location where)
{
    return detail::finish(std::move(task), timeoutMs, where)->done;
}

int runPastArmedTimers(std::initializer_list<const QObject *> owners, int limitMs, std::source_location where)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    auto *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return 0;

    struct Armed
    {
        QPointer<QObject> object;
        int id;
        bool idle; // a zero-interval timer fires on every pass of the loop
    };
    std::vector<Armed> armed;
    const auto collect = [&](QObject *object) {
        for (const auto &info : dispatcher->registeredTimers(object))
            if (dispatcher->remainingTime(info.timerId) <= limitMs)
                armed.push_back({ object, info.timerId, info.interval == 0 });
    };
    // Single-shot timers with a functor hang off the dispatcher itself.
    QList<QObject *> roots { dispatcher };
    for (const QObject *owner : owners)
        if (owner)
            roots.append(const_cast<QObject *>(owner));
    for (QObject *root : roots) {
        collect(root);
        for (QObject *child : root->findChildren<QObject *>())
            collect(child);
    }

    // A timer is done once it is gone (a single shot that fired, or a stopped one), or once its
    // due time is behind and it has been re-armed (its remaining time is no longer zero).
    QElapsedTimer clock;
    clock.start();
    std::vector<int> due;
    for (const auto &a : armed)
        due.push_back(dispatcher->remainingTime(a.id));
    const auto passed = [&](std::size_t i) {
        const Armed &a = armed[i];
        if (!a.object)
            return true;
        bool stillThere = false;
        for (const auto &info : dispatcher->registeredTimers(a.object))
            stillThere = stillThere || info.timerId == a.id;
        if (!stillThere)
            return true;
        return a.idle || (clock.elapsed() >= due[i] && dispatcher->remainingTime(a.id) > 0);
    };
    std::vector<bool> done(armed.size(), false);
    const auto allPassed = [&] {
        bool all = true;
        for (std::size_t i = 0; i < armed.size(); ++i) {
            done[i] = done[i] || passed(i);
            all = all && done[i];
        }
        return all;
    };

    // The guard wakes the blocking wait below should every watched timer be stopped unseen. It
    // gives the latest of them its due time and the slack Qt allows a coarse timer (5 %), and a
    // second more: a guard at the bare limit raced a timer due just under it.
    bool expired = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &guard, [&expired] { expired = true; });
    const int latest = due.empty() ? 0 : std::max(0, *std::max_element(due.begin(), due.end()));
    guard.start(latest + latest / 20 + 1000);
    while (!allPassed()) {
        if (expired) {
            ADD_FAILURE_AT(where.file_name(), int(where.line()))
                << "armed timers did not fire within " << guard.interval() << " ms";
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // What the last handlers posted runs before the caller looks.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return int(armed.size());
}

IsolatedEnvironment::IsolatedEnvironment()
{
    const QString r = m_dir.path();
    QDir(r).mkpath(QStringLiteral("home"));
    set("HOME", r + QStringLiteral("/home"));
    set("XDG_CONFIG_HOME", r + QStringLiteral("/home/.config"));
    set("XDG_DATA_HOME", r + QStringLiteral("/home/.local/share"));
    set("XDG_CACHE_HOME", r + QStringLiteral("/home/.cache"));
    set("XDG_STATE_HOME", r + QStringLiteral("/home/.local/state"));
    set("XDG_RUNTIME_DIR", r + QStringLiteral("/run"));
    set("VANTREL_STATE_DIR", r + QStringLiteral("/state"));
    set("VANTREL_CONFIG_PATH", r + QStringLiteral("/state/vantrel.json"));
    set("VANTREL_LOG_DIR", r + QStringLiteral("/logs"));
    set("VANTREL_GATEWAY_PORT", QStringLiteral("1"));
    QDir(r).mkpath(QStringLiteral("run"));
    QFile::setPermissions(r + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

IsolatedEnvironment::~IsolatedEnvironment()
{
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

void IsolatedEnvironment::set(const char *name, const QString &value)
{
    std::optional<QByteArray> previous;
    if (qEnvironmentVariableIsSet(name))
        previous = qgetenv(name);
    m_saved.append({ QByteArray(name), previous });
    qputenv(name, value.toUtf8());
}

PrivateTemporaryFolder::PrivateTemporaryFolder()
{
    if (qEnvironmentVariableIsSet("TMPDIR"))
        m_previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", m_dir.path().toLocal8Bit());
}

PrivateTemporaryFolder::~PrivateTemporaryFolder()
{
    if (m_previous)
        qputenv("TMPDIR", *m_previous);
    else
        qunsetenv("TMPDIR");
}

int modeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

Umask::Umask(mode_t mask)
    : m_previous(::umask(mask))
{
}

Umask::~Umask()
{
    ::umask(m_previous);
}

UserLocale::UserLocale(const char *name)
    : m_previous(std::setlocale(LC_ALL, nullptr))
{
    if (!std::setlocale(LC_ALL, name))
        return;
    m_active = true;
    QLocale::setDefault(QLocale(QString::fromLatin1(name).section(u'.', 0, 0)));
}

UserLocale::~UserLocale()
{
    if (!m_active)
        return;
    std::setlocale(LC_ALL, m_previous.constData());
    QLocale::setDefault(m_previousDefault);
}

} // namespace vantrel::test
