#include "Vantrel/Connection/UrlLoadingError.h"

#include "VantrelKit/Gateway/GatewayErrors.h"

#include <QAbstractSocket>

namespace vantrel::UrlLoadingError {

std::optional<UrlLoadingErrorCode> classify(const QString &domain, int code, const QString &description)
{
    if (domain != QLatin1String(GatewayTransportError::socketDomain))
        return std::nullopt;
    // The channel's own texts for a send without an open socket (their code says nothing).
    if (description.contains(QLatin1String("socket is not connected"))
        || description.contains(QLatin1String("socket did not take the message")))
        return UrlLoadingErrorCode::networkConnectionLost;
    if (code >= 1000) {
        // A WebSocket close code: our own abort reports no text (or "cancelled" once the
        // channel has prefixed its context); a close by the peer reports "socket closed".
        const QString trimmed = description.trimmed();
        if (trimmed.isEmpty() || trimmed.endsWith(QLatin1String("cancelled")))
            return UrlLoadingErrorCode::cancelled;
        return UrlLoadingErrorCode::networkConnectionLost;
    }
    switch (QAbstractSocket::SocketError(code)) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionRefusedError:
        return UrlLoadingErrorCode::cannotConnectToHost;
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyNotFoundError:
        return UrlLoadingErrorCode::cannotFindHost;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::ProxyConnectionClosedError:
        return UrlLoadingErrorCode::networkConnectionLost;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return UrlLoadingErrorCode::timedOut;
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketAddressNotAvailableError:
        return UrlLoadingErrorCode::notConnectedToInternet;
    default:
        return std::nullopt;
    }
}

std::optional<UrlLoadingErrorCode> classify(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const GatewayTransportError &e) {
        return classify(e.domain(), e.code(), e.description());
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace vantrel::UrlLoadingError
