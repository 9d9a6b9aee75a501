#include "DnsSdSupport.h"

#include <dns_sd.h>

namespace vantrel::DnsSdSupport {

QString errorDescription(int errorCode)
{
    const char *text = nullptr;
    switch (errorCode) {
    case kDNSServiceErr_Unknown:
        text = "the DNS-SD service is unavailable";
        break;
    case kDNSServiceErr_NoSuchName:
        text = "no such name";
        break;
    case kDNSServiceErr_NoMemory:
        text = "out of memory";
        break;
    case kDNSServiceErr_BadParam:
        text = "bad parameter";
        break;
    case kDNSServiceErr_Unsupported:
        text = "unsupported";
        break;
    case kDNSServiceErr_NotInitialized:
        text = "not initialized";
        break;
    case kDNSServiceErr_Incompatible:
        text = "incompatible DNS-SD service";
        break;
    default:
        text = "DNS-SD error";
    }
    return QString::fromUtf8(text) + QStringLiteral(" (%1)").arg(errorCode);
}

DnsBrowserState failedState(int errorCode)
{
    // Avahi's compatibility layer answers "unknown" when its daemon cannot be reached.
    return { DnsBrowserState::Kind::failed, errorDescription(errorCode), errorCode == kDNSServiceErr_Unknown };
}

void prepare()
{
    static const bool done = [] {
        if (!qEnvironmentVariableIsSet("AVAHI_COMPAT_NOWARN"))
            qputenv("AVAHI_COMPAT_NOWARN", "1");
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace vantrel::DnsSdSupport
