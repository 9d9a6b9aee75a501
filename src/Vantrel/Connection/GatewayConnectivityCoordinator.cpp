#include "Vantrel/Connection/GatewayConnectivityCoordinator.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Connection/GatewayEndpointStore.h"

#include <QPointer>
#include <QTimer>

namespace vantrel {

GatewayConnectivityCoordinator::GatewayConnectivityCoordinator(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.subscribe)
        m_deps.subscribe = [] { return GatewayEndpointStore::shared().subscribe(1); };
    if (!m_deps.refreshControlChannel)
        m_deps.refreshControlChannel = [](QString reason) { return ControlChannel::shared().refreshEndpoint(reason); };
    start();
}

GatewayConnectivityCoordinator::~GatewayConnectivityCoordinator()
{
    m_cancel.cancel();
}

GatewayConnectivityCoordinator &GatewayConnectivityCoordinator::shared()
{
    return SharedInstance<GatewayConnectivityCoordinator>::get();
}

void GatewayConnectivityCoordinator::start()
{
    if (m_following)
        return;
    m_following = true;
    runDetached(follow(m_deps.subscribe(), m_cancel), QStringLiteral("Connectivity: follow the gateway connection"));
}

QCoro::Task<void> GatewayConnectivityCoordinator::follow(
    BufferedStream<GatewayEndpointState> stream, CancellationToken cancel)
{
    QPointer<GatewayConnectivityCoordinator> self(this);
    for (;;) {
        const std::optional<GatewayEndpointState> state = co_await stream.next(cancel);
        if (!state || cancel.isCancelled() || !self)
            co_return;
        self->handleEndpointState(*state);
    }
}

void GatewayConnectivityCoordinator::setResolvedMode(ConnectionMode mode)
{
    if (m_resolvedMode == mode)
        return;
    m_resolvedMode = mode;
    Q_EMIT resolvedModeChanged();
}

void GatewayConnectivityCoordinator::handleEndpointState(const GatewayEndpointState &state)
{
    if (m_endpointState != state) {
        m_endpointState = state;
        Q_EMIT endpointStateChanged();
    }
    setResolvedMode(state.mode());
    if (state.kind() != GatewayEndpointState::Kind::ready)
        return; // the URL and its label keep the last ready state's values

    const QUrl url = state.config().url;
    if (m_resolvedURL != url) {
        m_resolvedURL = url;
        Q_EMIT resolvedURLChanged();
    }
    const QString label = hostLabel(url);
    if (m_resolvedHostLabel != label) {
        m_resolvedHostLabel = label;
        Q_EMIT resolvedHostLabelChanged();
    }
    if (m_lastResolvedURL && m_lastResolvedURL->toString() == url.toString())
        return;
    m_lastResolvedURL = url;
    // Its own task: following the store never waits for the reconnect.
    QTimer::singleShot(0, this, [this] {
        runDetached(m_deps.refreshControlChannel(QStringLiteral("endpoint changed")),
            QStringLiteral("Connectivity: refresh the control channel"));
    });
}

std::optional<QString> GatewayConnectivityCoordinator::localEndpointHostLabel() const
{
    if (m_resolvedMode != ConnectionMode::local || !m_resolvedURL)
        return std::nullopt;
    return hostLabel(*m_resolvedURL);
}

QString GatewayConnectivityCoordinator::hostLabel(const QUrl &url)
{
    const QString host = url.host();
    if (host.isEmpty())
        return url.toString();
    if (url.port() >= 0)
        return host + QLatin1Char(':') + QString::number(url.port());
    return host;
}

} // namespace vantrel
