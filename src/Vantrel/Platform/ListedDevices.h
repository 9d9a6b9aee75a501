#pragma once
// A system device list read on the media device thread (MediaDeviceThread): the first question
// to Qt Multimedia about devices starts its back end, which can take many seconds on a busy
// machine, and later lists are cheap. Readers on the main thread get the last list at once and
// hear changed() when a newer one differs; none is listed before the first reader, and from
// then on the list is looked at again every `poll` (Qt's GStreamer back end keeps its lists
// current without always saying so).
//
// Main thread. Before the first list has come back there is none (snapshot() is empty):
// readers that must answer at once treat it as unknown and hear changed() when it comes.

#include "Vantrel/Platform/MediaDeviceThread.h"
#include "VantrelKit/Async/Detached.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

// The signal of every list (moc takes no templates).
class DeviceListNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // A list came back that differs from the last one (the first one always does).
    void changed();
};

template<typename Snapshot> class ListedDevices : public DeviceListNotifier
{
public:
    // Runs on the media device thread; it may only touch what is safe there.
    using Lister = std::function<Snapshot()>;

    // The last list, none before the first has come back; the first call starts the listing.
    std::optional<Snapshot> snapshot()
    {
        if (!m_poll.isActive()) {
            m_poll.start();
            refresh();
        }
        return m_last;
    }
    // Lists again now (nothing when a listing is under way).
    void refresh()
    {
        if (m_listing)
            return;
        m_listing = true;
        runDetached(listOnce(), m_label);
    }
    bool listing() const { return m_listing; }

protected:
    // `label` names the listing in the log should it fail.
    ListedDevices(Lister lister, std::chrono::milliseconds poll, QString label, QObject *parent)
        : DeviceListNotifier(parent)
        , m_lister(std::move(lister))
        , m_label(std::move(label))
    {
        m_poll.setInterval(poll);
        connect(&m_poll, &QTimer::timeout, this, [this] { refresh(); });
    }

private:
    QCoro::Task<void> listOnce()
    {
        QPointer<ListedDevices> self(this);
        std::function<Snapshot()> work = m_lister;
        Snapshot listed = co_await MediaDeviceThread::run(std::move(work));
        if (!self)
            co_return;
        self->m_listing = false;
        if (self->m_last == listed)
            co_return;
        self->m_last = std::move(listed);
        Q_EMIT self->changed();
    }

    Lister m_lister;
    QString m_label;
    QTimer m_poll;
    bool m_listing = false;
    std::optional<Snapshot> m_last;
};

} // namespace vantrel
