#include "Vantrel/Platform/MediaDeviceThread.h"

#include <QThread>

namespace vantrel::MediaDeviceThread {

namespace {

// Never destroyed: the back end's objects may live on this thread until the process ends, and
// a QThread destroyed while it runs would abort the process.
QObject &worker()
{
    static QObject *const object = [] {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("media devices"));
        thread->start();
        auto *host = new QObject;
        host->moveToThread(thread);
        return host;
    }();
    return *object;
}

} // namespace

void post(std::function<void()> work)
{
    QMetaObject::invokeMethod(&worker(), std::move(work), Qt::QueuedConnection);
}

} // namespace vantrel::MediaDeviceThread
