#pragma once
// Device enumeration off the main thread. The first question to Qt Multimedia about devices
// starts its media back end, which can take many seconds on a busy machine; asked here, that
// happens on a thread of its own while the app goes on. The thread lives until the process
// ends and keeps an event loop, so whatever the back end makes on it (device watchers) keeps
// working. Answers come back on the thread that asked, through its event loop.
//
// `work` runs on the device thread: it may only touch what is safe there (Qt Multimedia's
// static device lists, values it owns). The caller's thread must have an event loop.
//
// Whatever crosses between the threads is handed over in one way: moved into an event posted to
// the other thread's event loop, and touched there only after the event arrives. That hand-over
// is told to ThreadSanitizer, which does not see Qt's event queue (Qt is not built with it), so
// that a sanitizer build reports only real races.

#include "VantrelKit/Async/AsyncPromise.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

class QObject;

namespace vantrel::MediaDeviceThread {

// Runs `work` on the device thread, in the order posted.
void post(std::function<void()> work);
// Runs `work` on the main thread, in the order posted; from any thread (a sound server's
// callback, the device thread). Nothing runs once the main thread's event loop has ended.
void toMainThread(std::function<void()> work);

// On the device thread: the object that lives there as long as the thread runs, a parent for
// what the work makes there (a back end's device watcher), so that it goes, on that thread,
// when the thread ends. Elsewhere none.
QObject *owner();

// Ends the device thread, once, at the app's end: after the lists that use it have gone (the
// sound server's client closed with them) and before the application object goes, so that
// nothing on the thread outlives what it uses. The work under way finishes; what is posted
// after, either way, is dropped. False when the thread was still busy after `limit`: the
// process must then end without destroying what the thread may still touch.
bool stop(std::chrono::milliseconds limit);
// Whether the thread runs (it starts with the first work).
bool running();

template<typename T> QCoro::Task<T> run(std::function<T()> work)
{
    auto answer = AsyncPromise<T>::create();
    post([work = std::move(work), answer]() mutable {
        toMainThread([answer, value = work()]() mutable { answer->resolve(std::move(value)); });
    });
    T value = co_await answer->wait();
    co_return value;
}

} // namespace vantrel::MediaDeviceThread
