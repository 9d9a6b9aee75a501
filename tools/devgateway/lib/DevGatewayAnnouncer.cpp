#include "DevGatewayAnnouncer.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSysInfo>

#include <arpa/inet.h>
#include <dns_sd.h>

namespace vantrel::devgateway {

struct DevGatewayAnnouncer::Ref
{
    DNSServiceRef ref = nullptr;
    TXTRecordRef txt;
};

namespace {

void DNSSD_API registered(
    DNSServiceRef, DNSServiceFlags, DNSServiceErrorType error, const char *name, const char *, const char *, void *)
{
    if (error != kDNSServiceErr_NoError)
        qWarning("dns-sd announcement failed: %d", int(error));
    else
        qInfo("announced as \"%s\"", name);
}

void setValue(TXTRecordRef &txt, const char *key, const QString &value)
{
    const QByteArray bytes = value.toUtf8().left(200);
    TXTRecordSetValue(&txt, key, uint8_t(bytes.size()), bytes.constData());
}

} // namespace

DevGatewayAnnouncer::DevGatewayAnnouncer(QObject *parent)
    : QObject(parent)
{
}

DevGatewayAnnouncer::~DevGatewayAnnouncer()
{
    m_notifier.reset();
    if (m_ref) {
        if (m_ref->ref)
            DNSServiceRefDeallocate(m_ref->ref);
        TXTRecordDeallocate(&m_ref->txt);
    }
}

bool DevGatewayAnnouncer::announce(const QString &name, quint16 port)
{
    qputenv("AVAHI_COMPAT_NOWARN", "1");
    m_ref = std::make_unique<Ref>();
    TXTRecordCreate(&m_ref->txt, 0, nullptr);
    const QString host = QSysInfo::machineHostName();
    setValue(m_ref->txt, "displayName", name);
    setValue(m_ref->txt, "lanHost", host + QStringLiteral(".local"));
    setValue(m_ref->txt, "gatewayPort", QString::number(port));
    setValue(m_ref->txt, "sshPort", QStringLiteral("22"));
    setValue(m_ref->txt, "cliPath", QCoreApplication::applicationDirPath() + QStringLiteral("/vantrel"));
    const QByteArray nameBytes = name.toUtf8();
    const DNSServiceErrorType error
        = DNSServiceRegister(&m_ref->ref, 0, 0, nameBytes.constData(), "_vantrel-gw._tcp", nullptr, nullptr,
            htons(port), TXTRecordGetLength(&m_ref->txt), TXTRecordGetBytesPtr(&m_ref->txt), registered, this);
    if (error != kDNSServiceErr_NoError) {
        m_ref->ref = nullptr;
        m_error = QStringLiteral("DNS-SD registration failed (%1); is avahi-daemon running?").arg(int(error));
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(DNSServiceRefSockFD(m_ref->ref), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        if (m_ref && m_ref->ref && DNSServiceProcessResult(m_ref->ref) != kDNSServiceErr_NoError)
            m_notifier->setEnabled(false);
    });
    return true;
}

} // namespace vantrel::devgateway
