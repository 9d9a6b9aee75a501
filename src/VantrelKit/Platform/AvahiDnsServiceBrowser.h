#pragma once

#include "DnsServiceBrowser.h"

#include <QSocketNotifier>

#include <memory>

namespace vantrel {

// Browses through Avahi's dns_sd.h layer; replies are read on the main thread when the
// daemon's socket becomes readable. Without a running daemon the browser fails at start.
class AvahiDnsServiceBrowser : public DnsServiceBrowser
{
    Q_OBJECT
public:
    explicit AvahiDnsServiceBrowser(QObject *parent = nullptr);
    ~AvahiDnsServiceBrowser() override;

    void start(const QString &serviceType, const QString &domain) override;
    void cancel() override;

    // Called from the library's reply callback.
    void handleReply(
        unsigned flags, unsigned interfaceIndex, int errorCode, const char *name, const char *type, const char *domain);

private:
    void release();

    struct Ref;
    std::unique_ptr<Ref> m_ref;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QList<GatewayEndpoint> m_results;
};

} // namespace vantrel
