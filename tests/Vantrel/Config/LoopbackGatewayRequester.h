#pragma once
// A configuration requester over a bare protocol WebSocket, for driving the store against
// the development gateway on loopback. The app's own requester sits on its shared gateway
// connection; this one speaks just enough of the protocol (challenge, token connect,
// request/response) to reach "config.get" and "config.set" for real.

#include "Vantrel/Config/ConfigGatewayRequester.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <functional>

namespace vantrel::test {

class LoopbackGatewayRequester : public QObject, public ConfigGatewayRequester
{
    Q_OBJECT
public:
    // Every request is bounded by the smaller of its own limit and maxTimeoutMs.
    LoopbackGatewayRequester(QUrl url, QString token, int maxTimeoutMs);

    QCoro::Task<protocol::AnyCodable> requestValue(
        QString method, std::optional<protocol::AnyCodable::Object> params, int timeoutMs) override;

private:
    void wake();
    QCoro::Task<std::optional<protocol::AnyCodable>> waitForFrame(
        std::function<bool(const protocol::AnyCodable &)> match, QDeadlineTimer deadline);
    QString send(const QString &method, const protocol::AnyCodable &params);
    QCoro::Task<void> ensureConnected(QDeadlineTimer deadline);

    QUrl m_url;
    QString m_token;
    int m_maxTimeoutMs;
    QWebSocket m_socket;
    bool m_connected = false;
    int m_nextId = 0;
    QList<protocol::AnyCodable> m_frames;
    QTimer *m_wakeTimer = nullptr;
};

} // namespace vantrel::test
