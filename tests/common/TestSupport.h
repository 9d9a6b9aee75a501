#pragma once
// Helpers shared by every test binary.
//
// GoogleTest assertions cannot run inside a coroutine: drive coroutines with runTask() and
// assert on what they return.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace vantrel::test {

// Runs the event loop until the predicate holds or the deadline passes; returns the predicate.
bool waitUntil(const std::function<bool()> &predicate, int timeoutMs = 5000);

// Runs a task to its end on the event loop, failing (returning nothing) after the deadline.
template<typename T>
std::optional<T> runTask(QCoro::Task<T> &&task, int timeoutMs = 10000)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = wrapper();
    waitUntil([&] { return done; }, timeoutMs);
    if (error)
        std::rethrow_exception(error);
    return result;
}

bool runVoidTask(QCoro::Task<void> &&task, int timeoutMs = 10000);

// The error a task ends with, or null when it succeeds.
template<typename T>
std::exception_ptr failureOf(QCoro::Task<T> &&task)
{
    try {
        if constexpr (std::is_void_v<T>)
            runVoidTask(std::move(task));
        else
            runTask(std::move(task));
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

} // namespace vantrel::test
