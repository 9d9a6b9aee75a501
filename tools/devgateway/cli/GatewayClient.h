#pragma once
// The development tool's side of the gateway protocol: an operator connection to the
// development gateway on loopback and request/response exchanges over it.

#include "VantrelProtocol/AnyCodable.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWebSocket;

namespace vantrel::devtool::GatewayClient {

// The next frame (text or binary) as the strict reader reads it (null when it is not JSON), or
// nothing when the socket closes or stays silent for 10 s.
QCoro::Task<std::optional<protocol::AnyCodable>> nextFrame(QWebSocket &socket);
// The response frame with this id, skipping events; nothing when none comes.
QCoro::Task<std::optional<protocol::AnyCodable>> awaitResponse(QWebSocket &socket, const QString &id);
// The frame's member, or null.
protocol::AnyCodable member(const protocol::AnyCodable &frame, const char *key);
// Opens the socket to ws://127.0.0.1:<port> and completes the operator handshake; the error
// text when that fails.
QCoro::Task<std::optional<QString>> connectOperator(QWebSocket &socket, QString port, QString token);

} // namespace vantrel::devtool::GatewayClient
