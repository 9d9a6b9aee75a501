#pragma once

#include "DnsServiceResolver.h"

#include <QSocketNotifier>
#include <QTimer>

#include <memory>

namespace vantrel {

class AvahiDnsServiceResolver : public DnsServiceResolver
{
    Q_OBJECT
public:
    explicit AvahiDnsServiceResolver(QObject *parent = nullptr);
    ~AvahiDnsServiceResolver() override;

    void resolve(const GatewayEndpoint &service, double timeoutSeconds) override;
    void cancel() override;

    void handleReply(int errorCode, const char *host, quint16 port, const unsigned char *txt, quint16 txtLength);

private:
    void release();
    void fail(const QString &error);

    struct Ref;
    std::unique_ptr<Ref> m_ref;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_timeout;
};

} // namespace vantrel
