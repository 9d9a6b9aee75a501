#include "DevGateway.h"

#include "DevGatewayChannelsHandlers.h"

#include "VantrelProtocol/HelloRecords.h"
#include "VantrelProtocol/Json.h"

#include <QDateTime>
#include <QSysInfo>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include <sodium.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace vantrel::devgateway {

using protocol::AnyCodable;

namespace {

constexpr qint64 maxMessageBytes = 16 * 1024 * 1024;

QString devGatewayRandomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

AnyCodable::Array stringArray(const QStringList &list)
{
    AnyCodable::Array result;
    for (const QString &s : list)
        result.emplace_back(s);
    return result;
}

const QStringList knownEvents { QStringLiteral("connect.challenge"), QStringLiteral("tick"), QStringLiteral("shutdown"),
    QStringLiteral("heartbeat"), QStringLiteral("chat"), QStringLiteral("agent"), QStringLiteral("voicewake.changed"),
    QStringLiteral("node.invoke.request"), QStringLiteral("exec.approval.requested"), QStringLiteral("presence") };

} // namespace

DevGateway::DevGateway(DevGatewayOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (sodium_init() < 0)
        m_error = QStringLiteral("libsodium failed to start");
    m_state.gateway = this;
    m_state.configPath = m_options.configPath;
    m_state.startedAtMs = QDateTime::currentMSecsSinceEpoch();
    m_state.canvasCapability = QUuid::createUuid().toString(QUuid::Id128);
    m_tickTimer.setInterval(std::max(1, m_options.tickIntervalMs));
    connect(&m_tickTimer, &QTimer::timeout, this, &DevGateway::tick);
}

DevGateway::~DevGateway()
{
    channels::forgetConfigSchemaOverride(m_state);
    for (auto &[socket, connection] : m_connections) {
        if (connection.socket) {
            connection.socket->disconnect(this);
            connection.socket->abort();
            connection.socket->deleteLater();
        }
    }
}

DevGateway *DevGateway::start(quint16 port, const QString &token, const QString &password, QObject *parent)
{
    DevGatewayOptions options;
    options.port = port;
    options.token = token;
    options.password = password;
    auto *gateway = new DevGateway(options, parent);
    if (!gateway->listen()) {
        delete gateway;
        return nullptr;
    }
    return gateway;
}

bool DevGateway::listen()
{
    if (!m_error.isEmpty())
        return false;
    if (!m_options.bindAddress.isLoopback() && !m_options.allowNonLoopback) {
        m_error = QStringLiteral("refusing to listen on a non-loopback address");
        return false;
    }
    m_server = new QWebSocketServer(QStringLiteral("vantrel-devgateway"), QWebSocketServer::NonSecureMode, this);
    if (!m_server->listen(m_options.bindAddress, m_options.port)) {
        m_error = m_server->errorString();
        return false;
    }
    // As a real gateway does: replies and events leave at once, not behind Nagle's algorithm.
    // Accepted connections take the option from the listening socket on Linux; QWebSocket
    // itself offers no socket options.
    const int noDelay = 1;
    setsockopt(int(m_server->nativeDescriptor()), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    connect(m_server, &QWebSocketServer::newConnection, this, &DevGateway::onNewConnection);
    m_canvasHost = new DevCanvasHost([this] { return m_state.canvasCapability; }, this);
    if (!m_canvasHost->start(m_options.bindAddress)) {
        delete m_canvasHost;
        m_canvasHost = nullptr;
    }
    if (m_options.browserControl && port() <= 65535 - 2) {
        m_browserControl = new DevBrowserControl(m_options.token, m_options.password, this);
        if (!m_browserControl->start(quint16(port() + 2))) {
            delete m_browserControl;
            m_browserControl = nullptr;
        }
    }
    m_tickTimer.start();
    return true;
}

quint16 DevGateway::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QUrl DevGateway::url() const
{
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(m_options.bindAddress.toString());
    url.setPort(port());
    return url;
}

void DevGateway::rejectNextConnects(int count, DevGatewayRejection rejection)
{
    m_rejectCount = count;
    m_rejection = std::move(rejection);
}

void DevGateway::setReplyDelay(const QString &method, int ms)
{
    m_replyDelays[method] = ms;
}

void DevGateway::setTicking(bool ticking)
{
    if (ticking)
        m_tickTimer.start();
    else
        m_tickTimer.stop();
}

void DevGateway::skipSequence(qint64 count)
{
    for (auto &[socket, connection] : m_connections)
        connection.nextSeq += count;
}

void DevGateway::setNextSequence(qint64 next)
{
    for (auto &[socket, connection] : m_connections)
        connection.nextSeq = next;
}

std::optional<QString> DevGateway::issuedDeviceToken(const QString &deviceId, const QString &role) const
{
    const auto it = m_deviceTokens.find({ deviceId, role });
    if (it == m_deviceTokens.end())
        return std::nullopt;
    return it->second;
}

QList<QPointer<QWebSocket>> DevGateway::sockets(bool authedOnly) const
{
    // A snapshot: closing or sending may drop connections from the map.
    QList<QPointer<QWebSocket>> result;
    for (const auto &[socket, connection] : m_connections) {
        if (connection.socket && (!authedOnly || connection.authed))
            result.append(connection.socket);
    }
    return result;
}

void DevGateway::closeAll(int closeCode, const QString &reason)
{
    for (const auto &socket : sockets(false)) {
        if (socket)
            socket->close(QWebSocketProtocol::CloseCode(closeCode), reason);
    }
}

void DevGateway::sendRaw(const QByteArray &bytes, bool binary)
{
    for (const auto &socket : sockets(true)) {
        if (!socket)
            continue;
        if (binary)
            socket->sendBinaryMessage(bytes);
        else
            socket->sendTextMessage(QString::fromUtf8(bytes));
    }
}

void DevGateway::broadcastEvent(const QString &event, const AnyCodable &payload)
{
    for (const auto &socket : sockets(true)) {
        const auto it = socket ? m_connections.find(socket.data()) : m_connections.end();
        if (it != m_connections.end())
            sendEvent(socket, it->second, event, payload);
    }
}

int DevGateway::sendNodeInvokeRequest(const AnyCodable &payload)
{
    int sent = 0;
    for (const auto &socket : sockets(true)) {
        const auto it = socket ? m_connections.find(socket.data()) : m_connections.end();
        if (it == m_connections.end() || it->second.role != QLatin1String("node"))
            continue;
        sendEvent(socket, it->second, QStringLiteral("node.invoke.request"), payload);
        ++sent;
    }
    return sent;
}

void DevGateway::onNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        ++m_connectionCount;
        if (m_refuse) {
            socket->close(QWebSocketProtocol::CloseCodeAbnormalDisconnection, QStringLiteral("refused"));
            socket->deleteLater();
            continue;
        }
        socket->setMaxAllowedIncomingMessageSize(maxMessageBytes);
        Connection connection;
        connection.socket = socket;
        connection.nonce = devGatewayRandomText(18);
        m_connections[socket] = connection;
        connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, socket](const QByteArray &bytes) { onMessage(socket, bytes); });
        connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &text) { onMessage(socket, text.toUtf8()); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_connections.erase(socket);
            socket->deleteLater();
        });
        Q_EMIT connectionOpened();
        for (const QByteArray &frame : std::as_const(m_preChallenge))
            socket->sendBinaryMessage(frame);
        if (m_withholdChallenge)
            continue;
        if (m_challengeDelayMs > 0)
            QTimer::singleShot(m_challengeDelayMs, socket, [this, socket] { sendChallenge(socket); });
        else
            sendChallenge(socket);
    }
}

void DevGateway::sendChallenge(QWebSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    const AnyCodable payload(AnyCodable::Object {
        { QStringLiteral("nonce"), it->second.nonce }, { QStringLiteral("ts"), QDateTime::currentMSecsSinceEpoch() } });
    sendFrame(socket,
        AnyCodable(AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("event") },
            { QStringLiteral("event"), QStringLiteral("connect.challenge") },
            { QStringLiteral("payload"), payload } }));
}

void DevGateway::onMessage(QWebSocket *socket, const QByteArray &bytes)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    const auto frame = protocol::GatewayFrame::fromJsonText(bytes);
    const protocol::RequestFrame *request = frame ? frame->req() : nullptr;
    if (!request) {
        // Not a request: a client this strict about its peer drops the connection.
        socket->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("invalid frame"));
        return;
    }
    // Tests read the recent methods; a benchmark sends millions, so the oldest are let go.
    if (m_receivedMethods.size() >= receivedMethodsKept)
        m_receivedMethods.removeFirst();
    m_receivedMethods.append(request->method);
    Q_EMIT requestReceived(request->method);
    if (request->method == QLatin1String("connect")) {
        handleConnect(socket, it->second, *request);
        return;
    }
    if (!it->second.authed) {
        sendResponse(
            socket, request->id, devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("connect first")));
        return;
    }
    handleRequest(socket, *request);
}

void DevGateway::handleConnect(QWebSocket *socket, Connection &connection, const protocol::RequestFrame &request)
{
    const AnyCodable params = request.params.value_or(AnyCodable());
    m_connectRequests.append(params);
    if (connection.authed) {
        sendResponse(socket, request.id,
            devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("already connected")));
        return;
    }
    std::optional<DevGatewayRejection> rejection;
    DevGatewayAccepted accepted;
    if (m_rejectCount > 0) {
        --m_rejectCount;
        rejection = m_rejection;
    } else {
        const DevGatewayAuthConfig config { m_options.token, m_options.password, m_options.requireDeviceIdentity };
        auto result = verifyConnect(
            params, connection.nonce, config,
            [this](const QString &deviceId, const QString &role) { return issuedDeviceToken(deviceId, role); },
            QDateTime::currentMSecsSinceEpoch());
        if (auto *r = std::get_if<DevGatewayRejection>(&result))
            rejection = *r;
        else
            accepted = std::get<DevGatewayAccepted>(result);
    }
    if (rejection) {
        AnyCodable::Object details;
        if (!rejection->code.isEmpty())
            details[QStringLiteral("code")] = rejection->code;
        details[QStringLiteral("canRetryWithDeviceToken")] = rejection->canRetryWithDeviceToken;
        if (rejection->recommendedNextStep)
            details[QStringLiteral("recommendedNextStep")] = *rejection->recommendedNextStep;
        protocol::ErrorShape shape = devGatewayError(
            rejection->code.isEmpty() ? QStringLiteral("INVALID_REQUEST") : QStringLiteral("UNAUTHORIZED"),
            rejection->message);
        shape.details = AnyCodable(details);
        sendResponse(socket, request.id, shape);
        return;
    }

    std::optional<QString> deviceToken;
    if (accepted.deviceId && m_options.issueDeviceTokens) {
        auto &slot = m_deviceTokens[{ *accepted.deviceId, accepted.role }];
        if (slot.isEmpty())
            slot = devGatewayRandomText(32);
        deviceToken = slot;
    }
    connection.authed = true;
    connection.role = accepted.role;
    connection.nextSeq = 1;
    ++m_handshakeCount;
    sendResponse(socket, request.id, helloFor(connection, accepted, deviceToken));
    // A node's login shows in everyone's presence list.
    if (accepted.role == QLatin1String("node")) {
        const AnyCodable *client = params.find(QStringLiteral("client"));
        const AnyCodable *name = client ? client->find(QStringLiteral("displayName")) : nullptr;
        const AnyCodable *platform = client ? client->find(QStringLiteral("platform")) : nullptr;
        const QString id = accepted.deviceId.value_or(QStringLiteral("node-") + QString::number(m_handshakeCount));
        AnyCodable::Object entry { { QStringLiteral("instanceId"), id },
            { QStringLiteral("host"), name && name->isString() ? name->asString() : QStringLiteral("node") },
            { QStringLiteral("mode"), QStringLiteral("remote") },
            { QStringLiteral("reason"), QStringLiteral("node-connected") },
            { QStringLiteral("text"), QStringLiteral("Node connected") },
            { QStringLiteral("ts"), QDateTime::currentMSecsSinceEpoch() } };
        if (platform && platform->isString())
            entry[QStringLiteral("platform")] = platform->asString();
        pushPresence(m_state, entry);
    }
    Q_EMIT handshakeCompleted();
}

AnyCodable DevGateway::helloFor(
    const Connection &, const DevGatewayAccepted &accepted, const std::optional<QString> &deviceToken) const
{
    QStringList methods;
    for (const auto &[name, handler] : devGatewayHandlers())
        methods.append(name);
    protocol::HelloOk hello;
    hello.type = QStringLiteral("hello-ok");
    hello._protocol = protocol::GATEWAY_PROTOCOL_VERSION;
    hello.server = { { QStringLiteral("version"), QStringLiteral("dev") },
        { QStringLiteral("host"), QSysInfo::machineHostName() },
        { QStringLiteral("connId"), QString::number(++const_cast<DevGateway *>(this)->m_connId) } };
    hello.features = { { QStringLiteral("methods"), stringArray(methods) },
        { QStringLiteral("events"), stringArray(knownEvents) } };
    hello.snapshot.health = AnyCodable(AnyCodable::Object { { QStringLiteral("ok"), true } });
    for (const AnyCodable &entry : m_state.presenceList()) {
        if (auto record = protocol::PresenceEntry::fromJson(entry))
            hello.snapshot.presence.append(*record);
    }
    hello.snapshot.uptimems = QDateTime::currentMSecsSinceEpoch() - m_state.startedAtMs;
    hello.snapshot.configpath = m_state.configPath;
    hello.snapshot.sessiondefaults = m_state.sessionDefaults;
    hello.snapshot.authmode = AnyCodable(accepted.authMode);
    // Canvas URLs are scoped by a capability that "node.canvas.capability.refresh" rotates.
    // The canvas host serves its agent-to-UI page over HTTP on a port of its own.
    hello.canvashosturl = m_canvasHost ? m_canvasHost->canvasHostUrl()
                                       : QStringLiteral("http://127.0.0.1:%1/__vantrel__/cap/%2/__vantrel__/canvas/")
                                             .arg(port())
                                             .arg(m_state.canvasCapability);
    if (deviceToken) {
        hello.auth = AnyCodable::Object { { QStringLiteral("deviceToken"), *deviceToken },
            { QStringLiteral("role"), accepted.role }, { QStringLiteral("scopes"), stringArray(accepted.scopes) } };
    }
    hello.policy
        = { { QStringLiteral("tickIntervalMs"), m_helloTick.value_or(AnyCodable(qint64(m_options.tickIntervalMs))) },
              { QStringLiteral("maxPayload"), maxMessageBytes } };
    return hello.toJson();
}

void DevGateway::handleRequest(QWebSocket *socket, const protocol::RequestFrame &request)
{
    if (request.method == QLatin1String("node.invoke")) {
        m_state.lastParams[request.method] = request.params.value_or(AnyCodable());
        forwardNodeInvoke(socket, request);
        return;
    }
    if (request.method == QLatin1String("node.invoke.result") && request.params)
        completeNodeInvoke(*request.params);
    const auto &handlers = devGatewayHandlers();
    const auto handler = handlers.find(request.method);
    m_state.lastParams[request.method] = request.params.value_or(AnyCodable());
    auto failing = m_state.failNext.find(request.method);
    if (failing != m_state.failNext.end() && failing->second > 0) {
        --failing->second;
        sendResponse(socket, request.id,
            devGatewayError(QStringLiteral("UNAVAILABLE"), request.method + QStringLiteral(" failed (scripted)")));
        return;
    }
    const bool known = handler != handlers.end() && !m_state.missingMethods.count(request.method);
    DevGatewayReply reply = !known ? DevGatewayReply(devGatewayError(
                                QStringLiteral("INVALID_REQUEST"), QStringLiteral("unknown method: ") + request.method))
                                   : handler->second(m_state, request.params.value_or(AnyCodable()));
    const auto delay = m_replyDelays.find(request.method);
    if (delay == m_replyDelays.end() || delay->second == 0) {
        answer(socket, request.method, request.id, reply);
        return;
    }
    if (delay->second < 0)
        return;
    QPointer<QWebSocket> guard(socket);
    QTimer::singleShot(delay->second, this, [this, guard, method = request.method, id = request.id, reply] {
        if (guard)
            answer(guard, method, id, reply);
    });
}

void DevGateway::forwardNodeInvoke(QWebSocket *socket, const protocol::RequestFrame &request)
{
    const AnyCodable params = request.params.value_or(AnyCodable());
    const AnyCodable *command = params.find(QStringLiteral("command"));
    if (!command || !command->isString() || command->asString().trimmed().isEmpty()) {
        sendResponse(socket, request.id,
            devGatewayError(QStringLiteral("INVALID_REQUEST"), QStringLiteral("node.invoke needs \"command\"")));
        return;
    }
    // The node's parameters travel as JSON text: "paramsJSON" as given, or "params" encoded.
    std::optional<QString> paramsJSON;
    if (const AnyCodable *text = params.find(QStringLiteral("paramsJSON")); text && text->isString()) {
        paramsJSON = text->asString();
    } else if (const AnyCodable *object = params.find(QStringLiteral("params")); object && !object->isNull()) {
        if (const auto bytes = protocol::Json::serialize(*object))
            paramsJSON = QString::fromUtf8(*bytes);
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    AnyCodable::Object invoke { { QStringLiteral("id"), id }, { QStringLiteral("nodeId"), QStringLiteral("node") },
        { QStringLiteral("command"), command->asString() } };
    if (paramsJSON)
        invoke[QStringLiteral("paramsJSON")] = *paramsJSON;
    if (const AnyCodable *timeout = params.find(QStringLiteral("timeoutMs")); timeout && timeout->isInteger())
        invoke[QStringLiteral("timeoutMs")] = *timeout;
    m_pendingInvokes[id] = PendingInvoke { QPointer<QWebSocket>(socket), request.id, command->asString() };
    if (sendNodeInvokeRequest(AnyCodable(invoke)) == 0) {
        m_pendingInvokes.erase(id);
        sendResponse(
            socket, request.id, devGatewayError(QStringLiteral("UNAVAILABLE"), QStringLiteral("no node connected")));
    }
}

void DevGateway::completeNodeInvoke(const AnyCodable &result)
{
    const AnyCodable *id = result.find(QStringLiteral("id"));
    if (!id || !id->isString())
        return;
    const auto pending = m_pendingInvokes.find(id->asString());
    if (pending == m_pendingInvokes.end())
        return;
    const PendingInvoke waiting = pending->second;
    m_pendingInvokes.erase(pending);
    if (!waiting.caller)
        return;
    AnyCodable::Object answer { { QStringLiteral("command"), waiting.command } };
    for (const char *key : { "ok", "nodeId", "payloadJSON", "error" }) {
        if (const AnyCodable *value = result.find(QLatin1String(key)))
            answer[QLatin1String(key)] = *value;
    }
    // The payload parsed as well, for readers that want the object.
    if (const AnyCodable *text = result.find(QStringLiteral("payloadJSON")); text && text->isString()) {
        if (const auto parsed = protocol::Json::parse(text->asString().toUtf8()))
            answer[QStringLiteral("payload")] = *parsed;
    }
    sendResponse(waiting.caller, waiting.requestId, AnyCodable(answer));
}

void DevGateway::sendFrame(QWebSocket *socket, const AnyCodable &frame)
{
    if (const auto bytes = protocol::Json::serialize(frame))
        socket->sendBinaryMessage(*bytes);
}

void DevGateway::sendResponse(QWebSocket *socket, const QString &id, const DevGatewayReply &reply)
{
    AnyCodable::Object frame { { QStringLiteral("type"), QStringLiteral("res") }, { QStringLiteral("id"), id } };
    if (const auto *error = std::get_if<protocol::ErrorShape>(&reply)) {
        frame[QStringLiteral("ok")] = false;
        frame[QStringLiteral("error")] = error->toJson();
    } else {
        frame[QStringLiteral("ok")] = true;
        const auto &payload = std::get<AnyCodable>(reply);
        if (!payload.isNull())
            frame[QStringLiteral("payload")] = payload;
    }
    sendFrame(socket, AnyCodable(std::move(frame)));
}

void DevGateway::followNextReplyWithEvent(const QString &method, const QString &event, const AnyCodable &payload)
{
    m_eventsAfterReply[method] = { event, payload };
}

void DevGateway::answer(QWebSocket *socket, const QString &method, const QString &id, const DevGatewayReply &reply)
{
    sendResponse(socket, id, reply);
    const auto follow = m_eventsAfterReply.find(method);
    if (follow != m_eventsAfterReply.end()) {
        const auto [event, payload] = follow->second;
        m_eventsAfterReply.erase(follow);
        // Buffered behind the reply: the socket writes both at once from the event loop.
        if (const auto it = m_connections.find(socket); it != m_connections.end())
            sendEvent(socket, it->second, event, payload);
    }
}

void DevGateway::sendEvent(QWebSocket *socket, Connection &connection, const QString &event, const AnyCodable &payload)
{
    const qint64 seq = connection.nextSeq;
    // Wraps at the top of the range like any counter would; tests use it to probe the edge.
    connection.nextSeq = seq == std::numeric_limits<qint64>::max() ? 1 : seq + 1;
    // Members in key order, made without a map: a broadcast writes one of these per connection.
    AnyCodable::Member frame[] = { { QStringLiteral("event"), event }, { QStringLiteral("payload"), payload },
        { QStringLiteral("seq"), seq }, { QStringLiteral("type"), QStringLiteral("event") } };
    sendFrame(socket, AnyCodable::fromSortedMembers(frame));
}

void DevGateway::tick()
{
    broadcastEvent(QStringLiteral("tick"),
        AnyCodable(AnyCodable::Object { { QStringLiteral("ts"), QDateTime::currentMSecsSinceEpoch() } }));
}

} // namespace vantrel::devgateway
