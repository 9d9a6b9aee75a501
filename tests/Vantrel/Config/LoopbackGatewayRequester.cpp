#include "LoopbackGatewayRequester.h"

#include "VantrelProtocol/Json.h"

#include <QCoro/QCoroTimer>

#include <QTimer>

#include <chrono>

namespace vantrel::test {

using protocol::AnyCodable;

namespace {

ConfigStoreError loopbackGatewayRequesterUnreachable(const QString &why)
{
    return ConfigStoreError(ConfigStoreError::Kind::unreachable, why);
}

QString textAt(const AnyCodable &value, const char *key)
{
    const AnyCodable *member = value.find(QString::fromUtf8(key));
    return member && member->isString() ? member->asString() : QString();
}

} // namespace

LoopbackGatewayRequester::LoopbackGatewayRequester(QUrl url, QString token, int maxTimeoutMs)
    : m_url(std::move(url))
    , m_token(std::move(token))
    , m_maxTimeoutMs(maxTimeoutMs)
{
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &bytes) {
        if (auto frame = protocol::Json::parse(bytes); frame && frame->isObject()) {
            const QString type = textAt(*frame, "type");
            if (type == QLatin1String("res") || textAt(*frame, "event") == QLatin1String("connect.challenge"))
                m_frames.append(*frame);
        }
        wake();
    });
    connect(&m_socket, &QWebSocket::disconnected, this, [this] {
        m_connected = false;
        wake();
    });
    connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] { wake(); });
}

void LoopbackGatewayRequester::wake()
{
    if (m_wakeTimer)
        m_wakeTimer->start(0);
}

QCoro::Task<std::optional<AnyCodable>> LoopbackGatewayRequester::waitForFrame(
    std::function<bool(const AnyCodable &)> match, QDeadlineTimer deadline)
{
    while (true) {
        for (qsizetype i = 0; i < m_frames.size(); ++i) {
            if (match(m_frames.at(i)))
                co_return m_frames.takeAt(i);
        }
        if (m_socket.state() == QAbstractSocket::UnconnectedState || deadline.hasExpired())
            co_return std::nullopt;
        // One timer per wait, fired early by wake(): it times out exactly once, so the
        // coroutine resumes exactly once however many frames or errors arrive.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(int(std::max<qint64>(1, deadline.remainingTime())));
        m_wakeTimer = &timer;
        co_await &timer;
        m_wakeTimer = nullptr;
    }
}

QString LoopbackGatewayRequester::send(const QString &method, const AnyCodable &params)
{
    const QString id = QStringLiteral("cfg-%1").arg(++m_nextId);
    const AnyCodable frame(
        AnyCodable::Object { { QStringLiteral("type"), AnyCodable("req") }, { QStringLiteral("id"), AnyCodable(id) },
            { QStringLiteral("method"), AnyCodable(method) }, { QStringLiteral("params"), params } });
    m_socket.sendBinaryMessage(*protocol::Json::serialize(frame));
    return id;
}

QCoro::Task<void> LoopbackGatewayRequester::ensureConnected(QDeadlineTimer deadline)
{
    if (m_connected)
        co_return;
    m_frames.clear();
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
    m_socket.open(m_url);
    const auto challenge = co_await waitForFrame(
        [](const AnyCodable &f) { return textAt(f, "event") == QLatin1String("connect.challenge"); }, deadline);
    if (!challenge) {
        m_socket.abort();
        throw loopbackGatewayRequesterUnreachable(QStringLiteral("Could not connect to the gateway."));
    }
    const AnyCodable params(AnyCodable::Object {
        { QStringLiteral("minProtocol"), AnyCodable(3) },
        { QStringLiteral("maxProtocol"), AnyCodable(3) },
        { QStringLiteral("client"),
            AnyCodable(AnyCodable::Object { { QStringLiteral("id"), AnyCodable("vantrel-macos") },
                { QStringLiteral("mode"), AnyCodable("ui") }, { QStringLiteral("version"), AnyCodable("test") },
                { QStringLiteral("platform"), AnyCodable("linux") } }) },
        { QStringLiteral("role"), AnyCodable("operator") },
        { QStringLiteral("auth"), AnyCodable(AnyCodable::Object { { QStringLiteral("token"), AnyCodable(m_token) } }) },
    });
    const QString id = send(QStringLiteral("connect"), params);
    const auto response = co_await waitForFrame([&](const AnyCodable &f) { return textAt(f, "id") == id; }, deadline);
    const AnyCodable *ok = response ? response->find(QStringLiteral("ok")) : nullptr;
    if (!ok || !ok->isBool() || !ok->asBool()) {
        m_socket.abort();
        throw loopbackGatewayRequesterUnreachable(QStringLiteral("The gateway did not accept the connection."));
    }
    m_connected = true;
}

QCoro::Task<AnyCodable> LoopbackGatewayRequester::requestValue(
    QString method, std::optional<AnyCodable::Object> params, int timeoutMs)
{
    const QDeadlineTimer deadline(std::min(timeoutMs, m_maxTimeoutMs));
    co_await ensureConnected(deadline);
    const QString id = send(method, params ? AnyCodable(*params) : AnyCodable(AnyCodable::Object {}));
    const auto response = co_await waitForFrame([&](const AnyCodable &f) { return textAt(f, "id") == id; }, deadline);
    if (!response)
        throw loopbackGatewayRequesterUnreachable(deadline.hasExpired()
                ? QStringLiteral("The gateway did not answer in time.")
                : QStringLiteral("The connection to the gateway was lost."));
    const AnyCodable *ok = response->find(QStringLiteral("ok"));
    if (ok && ok->isBool() && ok->asBool()) {
        const AnyCodable *payload = response->find(QStringLiteral("payload"));
        co_return payload ? *payload : AnyCodable();
    }
    const AnyCodable *error = response->find(QStringLiteral("error"));
    const AnyCodable empty;
    const AnyCodable &shape = error ? *error : empty;
    const AnyCodable *details = shape.find(QStringLiteral("details"));
    throw ConfigStoreError(ConfigStoreError::Kind::refused, textAt(shape, "message"), textAt(shape, "code"),
        details ? *details : AnyCodable());
}

} // namespace vantrel::test
