#pragma once

#include "DnsServiceBrowser.h"

namespace vantrel {

// A browser driven by the test: it records what it was asked and emits what it is told.
class FakeDnsServiceBrowser : public DnsServiceBrowser
{
    Q_OBJECT
public:
    using DnsServiceBrowser::DnsServiceBrowser;

    void start(const QString &serviceType, const QString &domain) override
    {
        m_serviceType = serviceType;
        m_domain = domain;
        m_started = true;
    }
    void cancel() override { m_cancelled = true; }

    void emitState(const DnsBrowserState &state) { Q_EMIT stateChanged(state); }
    void emitResults(const QList<GatewayEndpoint> &results) { Q_EMIT resultsChanged(results); }

    QString serviceType() const { return m_serviceType; }
    QString domain() const { return m_domain; }
    bool started() const { return m_started; }
    bool cancelled() const { return m_cancelled; }

private:
    QString m_serviceType;
    QString m_domain;
    bool m_started = false;
    bool m_cancelled = false;
};

} // namespace vantrel
