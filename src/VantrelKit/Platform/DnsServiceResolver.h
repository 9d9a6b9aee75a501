#pragma once
// Resolving one DNS-SD service instance to a host and port, with a time limit. The Linux
// backend uses Avahi's Bonjour-compatible API; tests use FakeDnsServiceResolver.

#include "VantrelKit/Discovery/GatewayEndpoint.h"

#include <QMap>
#include <QObject>

namespace vantrel {

struct ResolvedDnsService
{
    QString host; // as the resolver gives it (may end in ".")
    quint16 port = 0;
    QMap<QString, QString> txt;
};

class DnsServiceResolver : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~DnsServiceResolver() override = default;

    // Exactly one of resolved() or failed() follows, unless cancel() comes first.
    virtual void resolve(const GatewayEndpoint &service, double timeoutSeconds) = 0;
    virtual void cancel() = 0;

Q_SIGNALS:
    void resolved(const vantrel::ResolvedDnsService &service);
    void failed(const QString &error);
};

} // namespace vantrel
