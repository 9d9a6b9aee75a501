#pragma once
// Tells when this machine's network addresses may have changed (an interface came, went, went
// up or down, or gained or lost an address), from the kernel's own notices on a netlink socket:
// no polling, and nothing to read while the network stays as it is. generation() moves on at
// each notice.
//
// Without netlink (another system, or a socket refused) isWatching() is false and owners read
// the interfaces each time.
//
// Main thread.

#include <QObject>

class QSocketNotifier;

namespace vantrel {

class NetworkAddressWatch : public QObject
{
    Q_OBJECT
public:
    explicit NetworkAddressWatch(QObject *parent = nullptr);
    ~NetworkAddressWatch() override;
    // The one watch of the main thread, which the composition root makes and installs.
    static NetworkAddressWatch &shared();

    bool isWatching() const { return m_fd >= 0; }
    quint64 generation() const { return m_generation; }

Q_SIGNALS:
    void changed();

private:
    void readNotices();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    quint64 m_generation = 0;
};

} // namespace vantrel
