#include "TestSupport.h"

#include <QDir>
#include <QThread>

namespace vantrel::test {

bool waitUntil(const std::function<bool()> &predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

bool runVoidTask(QCoro::Task<void> &&task, int timeoutMs)
{
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = wrapper();
    waitUntil([&] { return done; }, timeoutMs);
    if (error)
        std::rethrow_exception(error);
    return done;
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
    m_saved.append({QByteArray(name), previous});
    qputenv(name, value.toUtf8());
}

} // namespace vantrel::test
