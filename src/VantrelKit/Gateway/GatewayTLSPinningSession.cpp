#include "VantrelKit/Gateway/GatewayTLSPinningSession.h"

#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Security/GatewayTLSStore.h"

#include <QCoreApplication>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>

namespace vantrel {

namespace {

GatewayTLSPinning::Decision decideFor(
    const QList<QSslCertificate> &chain, const GatewayTLSParams &params, const QString &host)
{
    const std::optional<QString> leaf
        = chain.isEmpty() ? std::nullopt : GatewayTLSPinning::certificateFingerprint(chain.first());
    const auto systemTrustPasses
        = [&chain, &host] { return !chain.isEmpty() && QSslCertificate::verify(chain, host).isEmpty(); };
    // Recorded from the event loop afterwards: the keychain may wait for the user, and the
    // handshake's slot must return at once. A record that fails or comes too late for the
    // next connection only makes that one a first use again.
    const auto record = [](const QString &key, const QString &fingerprint) {
        if (auto *app = QCoreApplication::instance())
            QTimer::singleShot(0, app, [key, fingerprint] {
                runDetached(GatewayTLSStore::saveFingerprint(fingerprint, key),
                    QStringLiteral("TLS pinning: save the fingerprint"));
            });
    };
    return GatewayTLSPinning::decide(params, leaf, systemTrustPasses, record);
}

} // namespace

QString GatewayTLSPinningSession::stableID(const QUrl &url)
{
    return url.host() + QLatin1Char(':') + QString::number(url.port(443));
}

QCoro::Task<GatewayTLSParams> GatewayTLSPinningSession::pinnedParams(QUrl url)
{
    const QString key = stableID(url);
    const std::optional<QString> pinned = co_await GatewayTLSStore::loadFingerprint(key);
    co_return GatewayTLSParams { true, pinned, !pinned.has_value(), key };
}

WebSocketTaskBox GatewayTLSPinningSession::makeWebSocketTask(const QUrl &url)
{
    // A plain socket has nothing to pin; touching its TLS configuration would load the TLS
    // backend and the system's certificates for nothing (a loopback gateway at start-up).
    if (url.scheme() != QLatin1String("wss"))
        return WebSocketTaskBox(new QtWebSocketTask(url, {}));
    const GatewayTLSParams params = m_params;
    const QString host = url.host();
    const auto configure = [params, host](QWebSocket &socket) { configureSocket(socket, params, host); };
    return WebSocketTaskBox(new QtWebSocketTask(url, configure));
}

void GatewayTLSPinningSession::configureSocket(QWebSocket &socket, const GatewayTLSParams &params, const QString &host)
{
    QSslConfiguration config = socket.sslConfiguration();
    // No trusted roots: every certificate fails verification, so sslErrors always asks us.
    config.setCaCertificates({});
    socket.setSslConfiguration(config);

    auto decided = std::make_shared<bool>(false);
    QObject::connect(
        &socket, &QWebSocket::sslErrors, &socket, [&socket, params, host, decided](const QList<QSslError> &errors) {
            QList<QSslCertificate> chain = socket.sslConfiguration().peerCertificateChain();
            if (chain.isEmpty() && !errors.isEmpty() && !errors.first().certificate().isNull())
                chain.append(errors.first().certificate());
            *decided = true;
            if (decideFor(chain, params, host) == GatewayTLSPinning::Decision::accept) {
                socket.ignoreSslErrors();
                return;
            }
            Logger::make(QStringLiteral("gateway.tls"))
                .warning(QStringLiteral("gateway certificate refused"), { { QStringLiteral("host"), host } });
            socket.abort();
        });
    QObject::connect(&socket, &QWebSocket::connected, &socket, [&socket, params, host, decided] {
        if (*decided || socket.requestUrl().scheme() != QLatin1String("wss"))
            return;
        *decided = true;
        if (decideFor(socket.sslConfiguration().peerCertificateChain(), params, host)
            == GatewayTLSPinning::Decision::refuse)
            socket.abort();
    });
}

} // namespace vantrel
