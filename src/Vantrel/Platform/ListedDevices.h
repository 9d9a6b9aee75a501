#pragma once
// A system device list read on the media device thread (MediaDeviceThread): the first question
// to Qt Multimedia about devices starts its back end, which can take many seconds on a busy
// machine, and later lists are cheap. Readers on the main thread get the last list at once and
// hear changed() when a newer one differs. None is listed before the first reader; from then on
// the list is read again when the system tells of a change (DeviceChangeNotices), and only then:
// nothing is read at rest. Where no notice can come, a question reads it again instead.
//
// Main thread. Before the first list has come back there is none (snapshot() is empty):
// readers that must answer at once treat it as unknown and hear changed() when it comes.

#include "Vantrel/Platform/DeviceChangeNotices.h"
#include "Vantrel/Platform/MediaDeviceThread.h"
#include "VantrelKit/Async/Detached.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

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
        if (!m_asked) {
            m_asked = true;
            if (m_notices)
                m_notices->start();
            refresh();
        } else if (!m_notices || !m_notices->live()) {
            refresh();
        }
        return m_last;
    }
    // Lists again now (once more after the listing under way, which may have missed a change).
    void refresh()
    {
        if (m_listing) {
            m_again = true;
            return;
        }
        m_listing = true;
        ++m_listings;
        runDetached(listOnce(), m_label);
    }
    bool listing() const { return m_listing; }
    // How many listings were started (tests count them).
    int listings() const { return m_listings; }

protected:
    // `label` names the listing in the log should it fail.
    ListedDevices(QString label, QObject *parent)
        : DeviceListNotifier(parent)
        , m_label(std::move(label))
    {
    }
    // What lists, and what tells of a change (none: nothing does; not owned, it outlives the
    // list). Set once, by the constructor of the kind of list.
    void use(Lister lister, DeviceChangeNotices *notices)
    {
        m_lister = std::move(lister);
        m_notices = notices;
        if (m_notices)
            connect(m_notices, &DeviceChangeNotices::changed, this, [this] {
                if (m_asked)
                    refresh();
            });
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
        if (self->m_again) {
            self->m_again = false;
            self->refresh();
        }
        if (self->m_last == listed)
            co_return;
        self->m_last = std::move(listed);
        Q_EMIT self->changed();
    }

    Lister m_lister;
    QPointer<DeviceChangeNotices> m_notices;
    QString m_label;
    bool m_asked = false;
    bool m_listing = false;
    bool m_again = false;
    int m_listings = 0;
    std::optional<Snapshot> m_last;
};

} // namespace vantrel
