// The channel's connection and connect handshake.

#include "VantrelKit/Gateway/GatewayChannelActor.h"

#include "VantrelKit/Async/AsyncTimeout.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Gateway/GatewayDebugLog.h"
#include "VantrelKit/Gateway/GatewayPayloadDecoding.h"
#include "VantrelKit/Gateway/GatewayRequestId.h"
#include "VantrelKit/Gateway/QtWebSocketTask.h"
#include "VantrelKit/Identity/DeviceAuthStore.h"
#include "VantrelKit/Identity/DeviceIdentityStore.h"
#include "VantrelKit/Identity/GatewayDeviceAuthPayload.h"
#include "VantrelKit/Identity/InstanceIdentity.h"
#include "VantrelKit/Text/NonEmptyText.h"
#include "VantrelProtocol/Json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QLocale>
#include <QSysInfo>

namespace vantrel {

using protocol::AnyCodable;

namespace {

AnyCodable::Array stringArray(const QStringList &list)
{
    AnyCodable::Array result;
    for (const QString &s : list)
        result.emplace_back(s);
    return result;
}

QString renderObject(const std::optional<AnyCodable::Object> &object)
{
    if (!object)
        return QStringLiteral("nil");
    return QString::fromUtf8(protocol::Json::serialize(AnyCodable(*object)).value_or(QByteArray("{}")));
}

} // namespace

GatewayChannelActor::GatewayChannelActor(QUrl url, std::optional<QString> token, std::optional<QString> bootstrapToken,
    std::optional<QString> password, std::optional<WebSocketSessionBox> session, PushHandler pushHandler,
    std::optional<GatewayConnectOptions> connectOptions, DisconnectHandler disconnectHandler,
    GatewayChannelTimings timings, QObject *parent)
    : QObject(parent)
    , m_logger(Logger::make(QStringLiteral("gateway")))
    , m_pending([](double limitMs) {
        return std::make_exception_ptr(GatewayTransportError::gateway(
            5, QStringLiteral("gateway request timed out after %1ms").arg(qint64(limitMs))));
    })
    , m_url(std::move(url))
    , m_auth(m_url.host(), std::move(token), std::move(bootstrapToken), std::move(password))
    , m_session(session && session->session ? *session : WebSocketSessionBox { std::make_shared<QtWebSocketSession>() })
    , m_timings(timings)
    , m_backoffMs(timings.initialBackoffMs)
    , m_tickIntervalMs(timings.initialTickIntervalMs)
    , m_pushHandler(pushHandler ? std::make_shared<const PushHandler>(std::move(pushHandler)) : nullptr)
    , m_connectOptions(std::move(connectOptions))
    , m_disconnectHandler(std::move(disconnectHandler))
{
    m_clock.start();
    startWatchdog();
}

GatewayChannelActor::~GatewayChannelActor()
{
    // Coroutines woken below see m_alive cleared and end without touching anything else.
    m_alive = false;
    m_shouldReconnect = false;
    m_connected = false;
    m_lifetime.cancel();
    if (m_task)
        m_task.cancel(1001);
    failPending(shutdownError());
    finishConnectWaiters(shutdownError());
}

void GatewayChannelActor::appendDebugLog(const QString &line)
{
    GatewayDebugLog::append(line);
}

std::exception_ptr GatewayChannelActor::shutdownError() const
{
    return std::make_exception_ptr(GatewayTransportError::gateway(0, QStringLiteral("gateway channel shutdown")));
}

std::exception_ptr GatewayChannelActor::wrap(const std::exception_ptr &error, const QString &context) const
{
    return GatewayErrors::wrap(error, context);
}

void GatewayChannelActor::finishConnectWaiters(const std::exception_ptr &error)
{
    auto waiters = std::exchange(m_connectWaiters, {});
    for (auto &waiter : waiters) {
        if (error)
            waiter->reject(error);
        else
            waiter->resolve(true);
    }
}

QCoro::Task<void> GatewayChannelActor::connect()
{
    if (isLinked())
        co_return;
    if (m_isConnecting) {
        auto waiter = AsyncPromise<bool>::create();
        m_connectWaiters.push_back(waiter);
        co_await waiter->wait();
        co_return;
    }
    QPointer<GatewayChannelActor> self(this);
    m_isConnecting = true;
    const quint64 shutdowns = m_shutdowns;
    if (m_task)
        m_task.cancel(1001);
    m_task = m_session.session->makeWebSocketTask(m_url);
    m_task.resume();

    std::exception_ptr failure;
    try {
        co_await AsyncTimeout::withTimeout(
            m_timings.connectTimeoutSeconds,
            [] { return GatewayTransportError::gateway(1, QStringLiteral("connect timed out")); },
            [this](CancellationToken token) { return sendConnect(token); }, m_lifetime);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !m_alive) // destroyed meanwhile: its waiters have been failed already
        std::rethrow_exception(failure ? failure : shutdownError());
    if (!failure && m_shutdowns != shutdowns)
        failure = shutdownError();

    if (!failure) {
        listen();
        m_connected = true;
        m_reconnectPausedForAuthFailure = false;
        m_backoffMs = m_timings.initialBackoffMs;
        m_reconnectAttempts = 0;
        m_lastSeq.reset();
        startKeepalive();
        finishConnectWaiters(nullptr);
        m_isConnecting = false;
        co_return;
    }

    bool isAuthError = false;
    try {
        std::rethrow_exception(failure);
    } catch (const GatewayConnectAuthError &) {
        isAuthError = true;
    } catch (...) {
    }
    std::exception_ptr error
        = isAuthError ? failure : wrap(failure, QStringLiteral("connect to gateway @ ") + m_url.toString());
    const QString description = GatewayErrors::describe(error);
    m_connected = false;
    if (m_task)
        m_task.cancel(1001);
    if (m_disconnectHandler) {
        co_await m_disconnectHandler(QStringLiteral("connect failed: ") + description);
        if (!self || !m_alive)
            std::rethrow_exception(error);
    }
    finishConnectWaiters(error);
    m_logger.error(QStringLiteral("gateway ws connect failed"), { { QStringLiteral("error"), description } });
    m_isConnecting = false;
    std::rethrow_exception(error);
}

QCoro::Task<void> GatewayChannelActor::sendConnect(CancellationToken token)
{
    QPointer<GatewayChannelActor> self(this);
    const GatewayConnectOptions options = m_connectOptions.value_or(GatewayConnectOptions::defaults());
    const QStringList languages = QLocale::system().uiLanguages();
    const QString locale = languages.isEmpty() ? QLocale::system().name() : languages.first();
    const QString platform = InstanceIdentity::platformString();
    const QString requestId = newGatewayRequestId();

    AnyCodable::Object client {
        { QStringLiteral("id"), options.clientId },
        { QStringLiteral("displayName"), options.clientDisplayName.value_or(InstanceIdentity::displayName()) },
        { QStringLiteral("version"),
            QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral("dev")
                                                             : QCoreApplication::applicationVersion() },
        { QStringLiteral("platform"), platform },
        { QStringLiteral("mode"), options.clientMode },
        { QStringLiteral("instanceId"), InstanceIdentity::instanceId() },
        { QStringLiteral("deviceFamily"), InstanceIdentity::deviceFamily() },
    };
    if (const auto model = InstanceIdentity::modelIdentifier())
        client[QStringLiteral("modelIdentifier")] = *model;

    AnyCodable::Object params {
        { QStringLiteral("minProtocol"), qint64(protocol::GATEWAY_PROTOCOL_VERSION) },
        { QStringLiteral("maxProtocol"), qint64(protocol::GATEWAY_PROTOCOL_VERSION) },
        { QStringLiteral("client"), client },
        { QStringLiteral("caps"), stringArray(options.caps) },
        { QStringLiteral("locale"), locale },
        { QStringLiteral("userAgent"), QSysInfo::prettyProductName() },
        { QStringLiteral("role"), options.role },
        { QStringLiteral("scopes"), stringArray(options.scopes) },
    };
    if (!options.commands.isEmpty())
        params[QStringLiteral("commands")] = stringArray(options.commands);
    if (!options.permissions.empty()) {
        AnyCodable::Object permissions;
        for (const auto &[key, value] : options.permissions)
            permissions[key] = value;
        params[QStringLiteral("permissions")] = permissions;
    }

    std::optional<DeviceIdentity> identity;
    if (options.includeDeviceIdentity)
        identity = DeviceIdentityStore::loadOrCreate();
    const SelectedConnectAuth auth = m_auth.selectConnectAuth(options.role, options.includeDeviceIdentity,
        identity ? std::optional<QString>(identity->deviceId) : std::nullopt);
    m_auth.noteSelected(auth);
    m_lastAuthSource = auth.authSource;
    m_logger.info(
        QStringLiteral("gateway connect auth"), { { QStringLiteral("auth"), protocol::rawValue(auth.authSource) } });

    if (auth.authToken) {
        AnyCodable::Object object { { QStringLiteral("token"), *auth.authToken } };
        if (auth.authDeviceToken)
            object[QStringLiteral("deviceToken")] = *auth.authDeviceToken;
        params[QStringLiteral("auth")] = object;
    } else if (auth.authBootstrapToken) {
        params[QStringLiteral("auth")]
            = AnyCodable::Object { { QStringLiteral("bootstrapToken"), *auth.authBootstrapToken } };
    } else if (auth.authPassword) {
        params[QStringLiteral("auth")] = AnyCodable::Object { { QStringLiteral("password"), *auth.authPassword } };
    }

    const qint64 signedAtMs = QDateTime::currentMSecsSinceEpoch();
    const QString nonce = co_await waitForConnectChallenge(token);
    if (!self || !m_alive)
        throw ConnectChallengeError();

    if (identity) {
        const QString payload
            = GatewayDeviceAuthPayload::buildV3(identity->deviceId, options.clientId, options.clientMode, options.role,
                options.scopes, signedAtMs, auth.signatureToken, nonce, platform, InstanceIdentity::deviceFamily());
        if (auto device = GatewayDeviceAuthPayload::signedDeviceDictionary(payload, *identity, signedAtMs, nonce))
            params[QStringLiteral("device")] = *device;
    }

    const AnyCodable frame(
        AnyCodable::Object { { QStringLiteral("type"), QStringLiteral("req") }, { QStringLiteral("id"), requestId },
            { QStringLiteral("method"), QStringLiteral("connect") }, { QStringLiteral("params"), params } });
    protocol::JsonError encodeError;
    const auto bytes = protocol::Json::serialize(frame, protocol::Json::Format::Compact, &encodeError);
    if (!bytes)
        throw GatewayTransportError(QStringLiteral("Encoding"), 0, encodeError.message);
    if (m_task)
        m_task.send(*bytes);

    try {
        const protocol::ResponseFrame response = co_await waitForConnectResponse(requestId, token);
        if (!self || !m_alive)
            throw GatewayTransportError::gateway(1, QStringLiteral("connect failed (no response)"));
        appendDebugLog(QStringLiteral("[channel-debug] connect response: ok=%1 error=%2 role=%3\n")
                           .arg(response.ok ? QStringLiteral("true") : QStringLiteral("false"),
                               renderObject(response.error), options.role));
        handleConnectResponse(response, identity, options.role);
    } catch (...) {
        const auto error = std::current_exception();
        if (self && m_alive) {
            appendDebugLog(QStringLiteral("[channel-debug] connect THREW for role=%1: %2\n")
                               .arg(options.role, GatewayErrors::describe(error)));
            if (m_auth.applyRuleAfterFailedHandshake(error, auth, identity, options.role))
                m_backoffMs = std::min(m_backoffMs, m_timings.deviceTokenRetryBackoffMs);
        }
        throw;
    }
    appendDebugLog(
        QStringLiteral("[channel-debug] handleConnectResponse completed ok for role=%1\n").arg(options.role));
    m_auth.noteHandshakeSucceeded();
}

QCoro::Task<QString> GatewayChannelActor::waitForConnectChallenge(CancellationToken token)
{
    if (!m_task)
        throw ConnectChallengeError();
    WebSocketTaskBox task = m_task;
    // Named, not a temporary (docs/coroutines.md, rule 3).
    auto receiveNonce = [task](CancellationToken t) mutable -> QCoro::Task<std::optional<QString>> {
        const WebSocketMessage message = co_await task.receive(t);
        const auto frame = protocol::GatewayFrame::fromJsonText(message.data);
        if (!frame || !frame->event() || frame->event()->event != QLatin1String("connect.challenge"))
            co_return std::nullopt;
        const auto &payload = frame->event()->payload;
        co_return GatewayConnectChallengeSupport::nonce(
            payload && payload->isObject() ? std::optional(payload->asObject()) : std::nullopt);
    };
    auto onTimeout = [] { return ConnectChallengeError(); };
    QString nonce = co_await GatewayConnectChallengeSupport::waitForNonce(
        m_timings.connectChallengeTimeoutSeconds, onTimeout, std::move(receiveNonce), token);
    co_return nonce;
}

QCoro::Task<protocol::ResponseFrame> GatewayChannelActor::waitForConnectResponse(QString reqId, CancellationToken token)
{
    if (!m_task)
        throw GatewayTransportError::gateway(1, QStringLiteral("connect failed (no response)"));
    WebSocketTaskBox task = m_task;
    while (true) {
        const WebSocketMessage message = co_await task.receive(token);
        const auto frame = protocol::GatewayFrame::fromJsonText(message.data);
        if (!frame)
            throw GatewayTransportError::gateway(1, QStringLiteral("connect failed (invalid response)"));
        if (const auto *response = frame->res(); response && response->id == reqId)
            co_return *response;
    }
}

void GatewayChannelActor::handleConnectResponse(
    const protocol::ResponseFrame &response, const std::optional<DeviceIdentity> &identity, const QString &role)
{
    if (!response.ok) {
        QString message = QStringLiteral("gateway connect failed");
        std::optional<QString> detailCode;
        std::optional<QString> nextStep;
        bool canRetry = false;
        if (response.error) {
            const AnyCodable err(*response.error);
            if (const auto *m = err.find(QStringLiteral("message")); m && m->isString())
                message = m->asString();
            if (const auto *details = err.find(QStringLiteral("details")); details && details->isObject()) {
                if (const auto *c = details->find(QStringLiteral("code")); c && c->isString())
                    detailCode = c->asString();
                if (const auto *r = details->find(QStringLiteral("canRetryWithDeviceToken")); r && r->isBool())
                    canRetry = r->asBool();
                if (const auto *n = details->find(QStringLiteral("recommendedNextStep")); n && n->isString())
                    nextStep = n->asString();
            }
        }
        throw GatewayConnectAuthError(message, detailCode, canRetry, nextStep);
    }
    if (!response.payload)
        throw GatewayTransportError::gateway(1, QStringLiteral("connect failed (missing payload)"));
    protocol::DecodingError decodingError;
    const auto hello = protocol::HelloOk::fromJson(*response.payload, &decodingError);
    if (!hello)
        throw GatewayTransportError(
            QStringLiteral("Decoding"), 0, QStringLiteral("hello: ") + decodingError.description());

    // A zero, negative or non-finite interval would make the tick watch spin: keep the last one.
    if (const auto it = hello->policy.find(QStringLiteral("tickIntervalMs")); it != hello->policy.end()) {
        std::optional<double> interval;
        if (it->second.isDouble())
            interval = it->second.asDouble();
        else if (it->second.isInteger())
            interval = double(it->second.asInteger());
        if (interval && std::isfinite(*interval) && *interval > 0)
            m_tickIntervalMs = *interval;
        else if (interval)
            m_logger.warning(
                QStringLiteral("gateway hello tick interval ignored"), { { QStringLiteral("value"), *interval } });
    }

    if (hello->auth) {
        const AnyCodable auth(*hello->auth);
        if (const auto *deviceToken = auth.find(QStringLiteral("deviceToken"));
            deviceToken && deviceToken->isString()) {
            const auto *authRole = auth.find(QStringLiteral("role"));
            const QString tokenRole = authRole && authRole->isString() ? authRole->asString() : role;
            QStringList scopes;
            if (const auto *s = auth.find(QStringLiteral("scopes")); s && s->isArray()) {
                for (const auto &scope : s->asArray()) {
                    if (scope.isString())
                        scopes.append(scope.asString());
                }
            }
            if (identity)
                DeviceAuthStore::storeToken(identity->deviceId, tokenRole, deviceToken->asString(), scopes);
        }
    }

    m_lastTickMs = m_clock.elapsed();
    startTickWatch();
    if (m_pushHandler)
        runDetached(
            deliverPush(GatewayPush::snapshot(*hello)), QStringLiteral("Gateway channel: deliver the hello snapshot"));
}

} // namespace vantrel
