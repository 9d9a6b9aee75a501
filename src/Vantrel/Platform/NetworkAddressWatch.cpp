#include "NetworkAddressWatch.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QSocketNotifier>

#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel {

NetworkAddressWatch::NetworkAddressWatch(QObject *parent)
    : QObject(parent)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return;
    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NetworkAddressWatch::readNotices);
}

NetworkAddressWatch::~NetworkAddressWatch()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

NetworkAddressWatch &NetworkAddressWatch::shared()
{
    return SharedInstance<NetworkAddressWatch>::get();
}

void NetworkAddressWatch::readNotices()
{
    // What changed is not looked at: any notice means "read the interfaces again". A full socket
    // buffer (ENOBUFS) means notices were lost, which counts the same.
    alignas(nlmsghdr) char buffer[8192];
    bool any = false;
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0 || (n < 0 && errno == ENOBUFS)) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (!any)
        return;
    ++m_generation;
    Q_EMIT changed();
}

} // namespace vantrel
