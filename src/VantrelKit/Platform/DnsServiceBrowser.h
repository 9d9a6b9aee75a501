#pragma once
// Browsing for DNS-SD services of one type in one domain. The Linux backend uses Avahi's
// Bonjour-compatible API (AvahiDnsServiceBrowser); tests use FakeDnsServiceBrowser.

#include "VantrelKit/Discovery/DnsBrowserState.h"
#include "VantrelKit/Discovery/GatewayEndpoint.h"

#include <QList>
#include <QObject>

namespace vantrel {

class DnsServiceBrowser : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~DnsServiceBrowser() override = default;

    virtual void start(const QString &serviceType, const QString &domain) = 0;
    virtual void cancel() = 0;

Q_SIGNALS:
    void stateChanged(const vantrel::DnsBrowserState &state);
    // The whole current set of results, after every change.
    void resultsChanged(const QList<vantrel::GatewayEndpoint> &results);
};

} // namespace vantrel
