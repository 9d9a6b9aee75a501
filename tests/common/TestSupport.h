#pragma once
// Helpers shared by every test binary.
//
// GoogleTest assertions cannot run inside a coroutine: drive coroutines with runTask() and
// assert on what they return.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocale>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <source_location>
#include <type_traits>

#include <sys/types.h>

namespace vantrel::test {

// Runs the event loop until every timer armed right now has fired (or was stopped), so that a
// check that something did not happen needs no guessed wait. Looked at: the timers of `owners`
// and of all their descendants, and every pending QTimer::singleShot; timers due later than
// `limitMs` are left alone. Posted events are delivered first, so timers they arm count too.
// Fails the test should the loop not get past them in time (the latest one's due time, Qt's
// slack for a coarse timer and a second). Returns how many timers it waited for.
int runPastArmedTimers(std::initializer_list<const QObject *> owners = {}, int limitMs = 10000,
    std::source_location where = std::source_location::current());

namespace detail {

// Owned by the driving coroutine as much as by the caller: a task that outlives its time
// limit still has somewhere to put its result, and never writes into a returned stack frame.
template<typename T> struct TaskRun
{
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value {};
    std::exception_ptr error;
    bool done = false;
};

// A plain function rather than a capturing lambda: the frame owns the task and the run state.
template<typename T> QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<TaskRun<T>> run)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            run->value = co_await std::move(task);
    } catch (...) {
        run->error = std::current_exception();
    }
    run->done = true;
}

// Starts the driver and drops its handle, which detaches it: a task still running keeps its
// frame and state, and the driver keeps an error for the caller (runDetached would log it).
template<typename T> void launch(QCoro::Task<T> task, std::shared_ptr<TaskRun<T>> run)
{
    static_cast<void>(drive<T>(std::move(task), std::move(run)));
}

// Runs the driver to its end or to the deadline; a time-out fails the test at the caller.
template<typename T>
std::shared_ptr<TaskRun<T>> finish(QCoro::Task<T> &&task, int timeoutMs, const std::source_location &where)
{
    auto run = std::make_shared<TaskRun<T>>();
    launch<T>(std::move(task), run);
    if (!waitUntil([&run] { return run->done; }, timeoutMs))
        ADD_FAILURE_AT(where.file_name(), int(where.line()))
            << "the task did not finish within " << timeoutMs << " ms (it is left running)";
    if (run->error)
        std::rethrow_exception(run->error);
    return run;
}

} // namespace detail

// Starts a task and returns at once: its value or error, and that it ended, land in the state
// returned (kept alive by the task as well, should it outlive the caller).
template<typename T> std::shared_ptr<detail::TaskRun<T>> startTask(QCoro::Task<T> &&task)
{
    auto run = std::make_shared<detail::TaskRun<T>>();
    detail::launch<T>(std::move(task), run);
    return run;
}

// Runs a task to its end on the event loop. A task still running after the deadline fails the
// test and yields nothing; an error the task ends with is rethrown.
template<typename T>
std::optional<T> runTask(
    QCoro::Task<T> &&task, int timeoutMs = 10000, std::source_location where = std::source_location::current())
{
    return std::move(detail::finish(std::move(task), timeoutMs, where)->value);
}

// As runTask(); true when the task finished.
bool runVoidTask(
    QCoro::Task<void> &&task, int timeoutMs = 10000, std::source_location where = std::source_location::current());

// The error a task ends with, or null when it succeeds.
template<typename T>
std::exception_ptr failureOf(QCoro::Task<T> &&task, std::source_location where = std::source_location::current())
{
    try {
        if constexpr (std::is_void_v<T>)
            runVoidTask(std::move(task), 10000, where);
        else
            runTask(std::move(task), 10000, where);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Points HOME, the XDG folders and every VANTREL_* location at a fresh temporary folder for
// the life of the object, and restores the previous values afterwards.
class IsolatedEnvironment
{
public:
    IsolatedEnvironment();
    ~IsolatedEnvironment();
    IsolatedEnvironment(const IsolatedEnvironment &) = delete;
    IsolatedEnvironment &operator=(const IsolatedEnvironment &) = delete;

    QString root() const { return m_dir.path(); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_saved;
    void set(const char *name, const QString &value);
};

// Points TMPDIR at a fresh folder for the life of the object, so that what a test makes in the
// temporary folder (the capture folder, for one) is its own: other tests running at the same
// time make and delete their files in the shared one.
class PrivateTemporaryFolder
{
public:
    PrivateTemporaryFolder();
    ~PrivateTemporaryFolder();
    PrivateTemporaryFolder(const PrivateTemporaryFolder &) = delete;
    PrivateTemporaryFolder &operator=(const PrivateTemporaryFolder &) = delete;

private:
    QTemporaryDir m_dir;
    std::optional<QByteArray> m_previous;
};

// The permission bits of a file or folder (of a link itself, not of what it names), or -1 when
// there is nothing at the path.
int modeOf(const QString &path);

// Sets the process's umask for the life of the object, as a user's login would.
class Umask
{
public:
    explicit Umask(mode_t mask);
    ~Umask();
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;

private:
    mode_t m_previous;
};

// Runs the process under a user's locale for the life of the object, as Qt applications run:
// the C library's (LC_ALL, which QCoreApplication takes from the environment at start) and Qt's
// default locale. `name` is a glibc locale such as "tr_TR.UTF-8"; active() is false when the
// machine has not generated it (scripts/install-deps.sh does), and nothing is changed then.
class UserLocale
{
public:
    explicit UserLocale(const char *name);
    ~UserLocale();
    UserLocale(const UserLocale &) = delete;
    UserLocale &operator=(const UserLocale &) = delete;

    bool active() const { return m_active; }

private:
    QByteArray m_previous;
    QLocale m_previousDefault;
    bool m_active = false;
};

} // namespace vantrel::test
