#pragma once

#include "DnsServiceResolver.h"

#include <optional>

namespace vantrel {

class FakeDnsServiceResolver : public DnsServiceResolver
{
    Q_OBJECT
public:
    using DnsServiceResolver::DnsServiceResolver;

    void resolve(const GatewayEndpoint &service, double timeoutSeconds) override
    {
        m_service = service;
        m_timeoutSeconds = timeoutSeconds;
    }
    void cancel() override { m_service.reset(); }

    void emitResolved(const ResolvedDnsService &service) { Q_EMIT resolved(service); }
    void emitFailed(const QString &error) { Q_EMIT failed(error); }

    const std::optional<GatewayEndpoint> &service() const { return m_service; }
    double timeoutSeconds() const { return m_timeoutSeconds; }

private:
    std::optional<GatewayEndpoint> m_service;
    double m_timeoutSeconds = 0;
};

} // namespace vantrel
