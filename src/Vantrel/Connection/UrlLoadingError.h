#pragma once
// The one place that reads Qt's socket and WebSocket failures as URL-loading errors.
//
// The retry and repair rules of the gateway connection and the user-facing connection
// messages branch on a small set of network failure kinds (cancelled, timed out, host not
// found, connection refused, connection lost, no network). The channel reports socket
// failures as GatewayTransportError in the "WebSocket" domain carrying a
// QAbstractSocket::SocketError, a WebSocket close code, or its own "not connected" texts;
// classify() turns exactly those into a code. Everything else (the gateway's own errors,
// time limits of the channel, authentication failures, decoding errors, cancellation of the
// caller's task) is no URL-loading error.

#include <QString>

#include <exception>
#include <optional>

namespace vantrel {

enum class UrlLoadingErrorCode : int {
    cancelled = -999,
    timedOut = -1001,
    cannotFindHost = -1003,
    cannotConnectToHost = -1004,
    networkConnectionLost = -1005,
    notConnectedToInternet = -1009,
    dataNotAllowed = -1020,
};

namespace UrlLoadingError {

inline constexpr const char *domain = "NSURLErrorDomain";

// The URL-loading code of an error, or nothing when it is not a network failure.
std::optional<UrlLoadingErrorCode> classify(const std::exception_ptr &error);
// The same from a transport error's domain, code and description.
std::optional<UrlLoadingErrorCode> classify(const QString &domain, int code, const QString &description);
inline bool isUrlLoadingError(const std::exception_ptr &error)
{
    return classify(error).has_value();
}

} // namespace UrlLoadingError
} // namespace vantrel
