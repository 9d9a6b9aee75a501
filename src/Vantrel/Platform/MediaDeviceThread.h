#pragma once
// Device enumeration off the main thread. The first question to Qt Multimedia about devices
// starts its media back end, which can take many seconds on a busy machine; asked here, that
// happens on a thread of its own while the app goes on. The thread lives until the process
// ends and keeps an event loop, so whatever the back end makes on it (device watchers) keeps
// working. Answers come back on the thread that asked, through its event loop.
//
// `work` runs on the device thread: it may only touch what is safe there (Qt Multimedia's
// static device lists, values it owns). The caller's thread must have an event loop.

#include "VantrelKit/Async/AsyncPromise.h"

#include <QCoreApplication>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>

namespace vantrel::MediaDeviceThread {

// Runs `work` on the device thread, in the order posted.
void post(std::function<void()> work);

template<typename T> QCoro::Task<T> run(std::function<T()> work)
{
    auto answer = AsyncPromise<T>::create();
    QPointer<QObject> home(QCoreApplication::instance());
    post([work = std::move(work), answer, home] {
        T value = work();
        if (home)
            QMetaObject::invokeMethod(
                home.data(), [answer, value = std::move(value)] { answer->resolve(value); }, Qt::QueuedConnection);
    });
    T value = co_await answer->wait();
    co_return value;
}

} // namespace vantrel::MediaDeviceThread
