#include "Vantrel/Platform/MediaDeviceThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define VANTREL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VANTREL_THREAD_SANITIZER 1
#endif
#endif

#ifdef VANTREL_THREAD_SANITIZER
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#endif

namespace vantrel::MediaDeviceThread {

namespace {

// Set once the app's end has stopped the thread: nothing is handed over in either way after.
std::atomic<bool> stopped { false };

// The work, moved into the event before it is posted.
class WorkEvent final : public QEvent
{
public:
    explicit WorkEvent(std::function<void()> work)
        : QEvent(type())
        , m_work(std::move(work))
    {
    }
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    void run() { m_work(); }

private:
    std::function<void()> m_work;
};

// Runs the work events it is sent, on its thread.
class Runner final : public QObject
{
public:
    bool event(QEvent *event) override
    {
#ifdef VANTREL_THREAD_SANITIZER
        // Before anything of the event is read (a work event's own type included).
        __tsan_acquire(event);
#endif
        if (event->type() != WorkEvent::type())
            return QObject::event(event);
        // Queued before the stop and not started: dropped with the rest.
        if (!stopped)
            static_cast<WorkEvent *>(event)->run();
        return true;
    }
};

void send(QObject &runner, std::function<void()> work)
{
    auto *event = new WorkEvent(std::move(work));
#ifdef VANTREL_THREAD_SANITIZER
    __tsan_release(event);
#endif
    QCoreApplication::postEvent(&runner, event);
}

// The device thread's runner, made on that thread as it starts (an object moved there would
// be handed over inside Qt), and the work posted before it was there, run first.
struct Worker
{
    std::mutex mutex;
    QThread *thread = nullptr;
    QObject *runner = nullptr;
    std::vector<std::function<void()>> early;
    bool stopped = false;
};

std::atomic<Worker *> made { nullptr };

// Never destroyed: a QThread destroyed while it runs would abort the process; stop() ends it.
Worker &worker()
{
    static Worker *const once = [] {
        auto *worker = new Worker;
        auto *thread = new QThread;
        worker->thread = thread;
        thread->setObjectName(QStringLiteral("media devices"));
        QObject::connect(
            thread, &QThread::started, thread,
            [worker] {
                auto *runner = new Runner;
                std::vector<std::function<void()>> early;
                {
                    const std::lock_guard lock(worker->mutex);
                    worker->runner = runner;
                    early.swap(worker->early);
                }
                for (const std::function<void()> &work : early)
                    work();
            },
            Qt::DirectConnection);
        // On the thread, as its event loop has ended: what the work made there goes with it.
        QObject::connect(
            thread, &QThread::finished, thread,
            [worker] {
                QObject *runner = nullptr;
                {
                    const std::lock_guard lock(worker->mutex);
                    runner = std::exchange(worker->runner, nullptr);
                }
                delete runner;
            },
            Qt::DirectConnection);
        thread->start();
        made = worker;
        return worker;
    }();
    return *once;
}

// The main thread's, made there by the first post (or, should an answer come first, moved
// there); never destroyed, so that a late answer finds it.
QObject &mainRunner()
{
    static QObject *const object = [] {
        auto *runner = new Runner;
        if (QCoreApplication *app = QCoreApplication::instance(); app && app->thread() != QThread::currentThread())
            runner->moveToThread(app->thread());
        return runner;
    }();
    return *object;
}

} // namespace

void post(std::function<void()> work)
{
    if (stopped)
        return;
    mainRunner();
    Worker &to = worker();
    {
        const std::lock_guard lock(to.mutex);
        if (to.stopped)
            return;
        if (!to.runner) {
            to.early.push_back(std::move(work));
            return;
        }
    }
    send(*to.runner, std::move(work));
}

void toMainThread(std::function<void()> work)
{
    if (stopped)
        return;
    send(mainRunner(), std::move(work));
}

QObject *owner()
{
    Worker *worker = made.load();
    if (!worker || QThread::currentThread() != worker->thread)
        return nullptr;
    const std::lock_guard lock(worker->mutex);
    return worker->runner;
}

bool stop(std::chrono::milliseconds limit)
{
    stopped = true;
    Worker *worker = made.load();
    if (!worker)
        return true;
    {
        const std::lock_guard lock(worker->mutex);
        worker->stopped = true;
        worker->early.clear();
    }
    // The work under way ends first; what was posted after it is not run.
    worker->thread->quit();
    return worker->thread->wait(QDeadlineTimer(limit));
}

bool running()
{
    Worker *worker = made.load();
    return worker && worker->thread->isRunning();
}

} // namespace vantrel::MediaDeviceThread
