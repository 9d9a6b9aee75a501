#include "AvahiDnsServiceBrowser.h"

#include "DnsSdSupport.h"

#include "VantrelKit/Logging/Logger.h"

#include <dns_sd.h>
#include <net/if.h>

namespace vantrel {

struct AvahiDnsServiceBrowser::Ref
{
    DNSServiceRef ref = nullptr;
};

namespace {

void DNSSD_API browseReply(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex, DNSServiceErrorType error,
    const char *name, const char *type, const char *domain, void *context)
{
    static_cast<AvahiDnsServiceBrowser *>(context)->handleReply(flags, interfaceIndex, error, name, type, domain);
}

std::optional<QString> interfaceName(unsigned index)
{
    char buffer[IF_NAMESIZE] = {};
    if (index == 0 || !if_indextoname(index, buffer))
        return std::nullopt;
    return QString::fromUtf8(buffer);
}

} // namespace

AvahiDnsServiceBrowser::AvahiDnsServiceBrowser(QObject *parent)
    : DnsServiceBrowser(parent)
{
}

AvahiDnsServiceBrowser::~AvahiDnsServiceBrowser()
{
    release();
}

void AvahiDnsServiceBrowser::release()
{
    m_notifier.reset();
    if (m_ref && m_ref->ref)
        DNSServiceRefDeallocate(m_ref->ref);
    m_ref.reset();
}

void AvahiDnsServiceBrowser::start(const QString &serviceType, const QString &domain)
{
    release();
    m_results.clear();
    Q_EMIT stateChanged({ DnsBrowserState::Kind::setup, {} });
    DnsSdSupport::prepare();
    m_ref = std::make_unique<Ref>();
    const QByteArray type = serviceType.toUtf8();
    const QByteArray domainBytes = domain.toUtf8();
    const DNSServiceErrorType error = DNSServiceBrowse(&m_ref->ref, 0, 0, type.constData(),
        domainBytes.isEmpty() ? nullptr : domainBytes.constData(), browseReply, this);
    if (error != kDNSServiceErr_NoError) {
        m_ref->ref = nullptr;
        const QString description = DnsSdSupport::errorDescription(error);
        Logger::make(QStringLiteral("discovery"))
            .warning(QStringLiteral("dns-sd browse failed"), { { QStringLiteral("error"), description } });
        Q_EMIT stateChanged(DnsSdSupport::failedState(error));
        return;
    }
    const int fd = DNSServiceRefSockFD(m_ref->ref);
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        if (!m_ref || !m_ref->ref)
            return;
        const DNSServiceErrorType error = DNSServiceProcessResult(m_ref->ref);
        if (error != kDNSServiceErr_NoError) {
            release();
            Q_EMIT stateChanged(DnsSdSupport::failedState(error));
        }
    });
    Q_EMIT stateChanged({ DnsBrowserState::Kind::ready, {} });
}

void AvahiDnsServiceBrowser::cancel()
{
    const bool wasRunning = m_ref != nullptr;
    release();
    if (wasRunning)
        Q_EMIT stateChanged({ DnsBrowserState::Kind::cancelled, {} });
}

void AvahiDnsServiceBrowser::handleReply(
    unsigned flags, unsigned interfaceIndex, int errorCode, const char *name, const char *type, const char *domain)
{
    if (errorCode != kDNSServiceErr_NoError) {
        Q_EMIT stateChanged(DnsSdSupport::failedState(errorCode));
        return;
    }
    GatewayEndpoint endpoint;
    endpoint.kind = GatewayEndpoint::Kind::service;
    endpoint.name = QString::fromUtf8(name);
    endpoint.type = QString::fromUtf8(type);
    // The library reports the type with a final dot; the rest of the app compares without.
    if (endpoint.type.endsWith(QLatin1Char('.')))
        endpoint.type.chop(1);
    endpoint.domain = QString::fromUtf8(domain);
    endpoint.interfaceName = interfaceName(interfaceIndex);
    m_results.removeAll(endpoint);
    if (flags & kDNSServiceFlagsAdd)
        m_results.append(endpoint);
    if (!(flags & kDNSServiceFlagsMoreComing))
        Q_EMIT resultsChanged(m_results);
}

} // namespace vantrel
