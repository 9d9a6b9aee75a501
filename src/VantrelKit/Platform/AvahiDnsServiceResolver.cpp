#include "AvahiDnsServiceResolver.h"

#include "DnsSdSupport.h"

#include <dns_sd.h>
#include <net/if.h>

#include <QtEndian>

namespace vantrel {

struct AvahiDnsServiceResolver::Ref
{
    DNSServiceRef ref = nullptr;
};

namespace {

void DNSSD_API resolveReply(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType error, const char *,
    const char *host, uint16_t port, uint16_t txtLength, const unsigned char *txt, void *context)
{
    static_cast<AvahiDnsServiceResolver *>(context)->handleReply(error, host, qFromBigEndian(port), txt, txtLength);
}

} // namespace

AvahiDnsServiceResolver::AvahiDnsServiceResolver(QObject *parent)
    : DnsServiceResolver(parent)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { fail(QStringLiteral("resolve timed out")); });
}

AvahiDnsServiceResolver::~AvahiDnsServiceResolver()
{
    release();
}

void AvahiDnsServiceResolver::release()
{
    m_timeout.stop();
    m_notifier.reset();
    if (m_ref && m_ref->ref)
        DNSServiceRefDeallocate(m_ref->ref);
    m_ref.reset();
}

void AvahiDnsServiceResolver::fail(const QString &error)
{
    release();
    Q_EMIT failed(error);
}

void AvahiDnsServiceResolver::resolve(const GatewayEndpoint &service, double timeoutSeconds)
{
    release();
    DnsSdSupport::prepare();
    m_ref = std::make_unique<Ref>();
    const QByteArray name = service.name.toUtf8();
    const QByteArray type = service.type.toUtf8();
    const QByteArray domain = service.domain.toUtf8();
    const uint32_t interfaceIndex
        = service.interfaceName ? if_nametoindex(service.interfaceName->toUtf8().constData()) : 0;
    const DNSServiceErrorType error = DNSServiceResolve(
        &m_ref->ref, 0, interfaceIndex, name.constData(), type.constData(), domain.constData(), resolveReply, this);
    if (error != kDNSServiceErr_NoError) {
        m_ref->ref = nullptr;
        // Reported from the event loop, like every other outcome.
        QMetaObject::invokeMethod(
            this, [this, error] { fail(DnsSdSupport::errorDescription(error)); }, Qt::QueuedConnection);
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(DNSServiceRefSockFD(m_ref->ref), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        if (!m_ref || !m_ref->ref)
            return;
        if (const DNSServiceErrorType error = DNSServiceProcessResult(m_ref->ref); error != kDNSServiceErr_NoError)
            fail(DnsSdSupport::errorDescription(error));
    });
    if (timeoutSeconds > 0)
        m_timeout.start(std::chrono::milliseconds(qint64(timeoutSeconds * 1000)));
}

void AvahiDnsServiceResolver::cancel()
{
    release();
}

void AvahiDnsServiceResolver::handleReply(
    int errorCode, const char *host, quint16 port, const unsigned char *txt, quint16 txtLength)
{
    if (errorCode != kDNSServiceErr_NoError) {
        fail(DnsSdSupport::errorDescription(errorCode));
        return;
    }
    ResolvedDnsService service;
    service.host = QString::fromUtf8(host ? host : "");
    service.port = port;
    // TXT: length-prefixed "key=value" strings; a malformed length ends the walk.
    for (quint16 i = 0; txt && i < txtLength;) {
        const quint8 length = txt[i++];
        if (length == 0 || i + length > txtLength)
            break;
        const QByteArray item(reinterpret_cast<const char *>(txt + i), length);
        i += length;
        const auto equals = item.indexOf('=');
        const QString key = QString::fromUtf8(equals < 0 ? item : item.left(equals));
        if (!key.isEmpty() && !service.txt.contains(key))
            service.txt.insert(key, equals < 0 ? QString() : QString::fromUtf8(item.mid(equals + 1)));
    }
    release();
    Q_EMIT resolved(service);
}

} // namespace vantrel
