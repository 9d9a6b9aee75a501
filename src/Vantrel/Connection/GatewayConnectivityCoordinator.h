#pragma once
// Keeps the control channel in step with where the gateway is.
//
// Follows the endpoint store's states (the newest only), publishes the last resolved endpoint
// for the status menu and the health texts, and tells the control channel to reconnect at the
// first ready state and whenever a ready state brings another URL. A new token or password on
// the same URL, and states that are not ready, do not reconnect it. No timer: it only reacts.
//
// Main thread only; nothing throws.

#include "Vantrel/Connection/GatewayEndpointState.h"
#include "Vantrel/Support/ConnectionMode.h"
#include "VantrelKit/Async/BufferedStream.h"
#include "VantrelKit/Async/CancellationToken.h"

#include <QObject>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vantrel {

class GatewayConnectivityCoordinator : public QObject
{
    Q_OBJECT
public:
    // Unset members take the shared endpoint store and control channel.
    struct Dependencies
    {
        std::function<BufferedStream<GatewayEndpointState>()> subscribe;
        std::function<QCoro::Task<void>(QString reason)> refreshControlChannel;
    };

    // Starts following at once.
    explicit GatewayConnectivityCoordinator(Dependencies dependencies, QObject *parent = nullptr);
    ~GatewayConnectivityCoordinator() override;

    static GatewayConnectivityCoordinator &shared();

    // Starts following the endpoint store; a second call does nothing.
    void start();

    const std::optional<GatewayEndpointState> &endpointState() const { return m_endpointState; }
    const std::optional<QUrl> &resolvedURL() const { return m_resolvedURL; }
    std::optional<ConnectionMode> resolvedMode() const { return m_resolvedMode; }
    const std::optional<QString> &resolvedHostLabel() const { return m_resolvedHostLabel; }
    // Where the local gateway is reached ("127.0.0.1:18789"), only in local mode.
    std::optional<QString> localEndpointHostLabel() const;

    // The URL's host (its whole text when it has none), with ":port" when the port is explicit.
    static QString hostLabel(const QUrl &url);

Q_SIGNALS:
    // Only on real changes.
    void endpointStateChanged();
    void resolvedURLChanged();
    void resolvedModeChanged();
    void resolvedHostLabelChanged();

private:
    QCoro::Task<void> follow(BufferedStream<GatewayEndpointState> stream, CancellationToken cancel);
    void handleEndpointState(const GatewayEndpointState &state);
    void setResolvedMode(ConnectionMode mode);

    Dependencies m_deps;
    bool m_following = false;
    CancellationToken m_cancel;
    std::optional<QUrl> m_lastResolvedURL;
    std::optional<GatewayEndpointState> m_endpointState;
    std::optional<QUrl> m_resolvedURL;
    std::optional<ConnectionMode> m_resolvedMode;
    std::optional<QString> m_resolvedHostLabel;
};

} // namespace vantrel
