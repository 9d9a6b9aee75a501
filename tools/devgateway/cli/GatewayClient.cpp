#include "GatewayClient.h"

#include "VantrelProtocol/Json.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QWebSocket>

#include <QCoro/QCoroSignal>

namespace vantrel::devtool::GatewayClient {

namespace {

// Collects the socket's frames, text or binary (the development gateway sends binary ones),
// so none is lost between two waits.
class FrameQueue : public QObject
{
    Q_OBJECT
public:
    explicit FrameQueue(QWebSocket *socket)
        : QObject(socket)
    {
        connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) { add(text.toUtf8()); });
        connect(socket, &QWebSocket::binaryMessageReceived, this, &FrameQueue::add);
    }

    static FrameQueue *of(QWebSocket &socket)
    {
        if (auto *queue = socket.findChild<FrameQueue *>(QString(), Qt::FindDirectChildrenOnly))
            return queue;
        return new FrameQueue(&socket);
    }

    QList<QByteArray> frames;

Q_SIGNALS:
    void arrived();

private:
    void add(const QByteArray &bytes)
    {
        frames.append(bytes);
        Q_EMIT arrived();
    }
};

} // namespace

QCoro::Task<std::optional<protocol::AnyCodable>> nextFrame(QWebSocket &socket)
{
    QPointer<FrameQueue> queue = FrameQueue::of(socket);
    if (queue->frames.isEmpty()) {
        const std::optional<std::tuple<>> woke
            = co_await qCoro(queue.data(), &FrameQueue::arrived, std::chrono::milliseconds(10000));
        if (!woke || !queue || queue->frames.isEmpty())
            co_return std::nullopt;
    }
    const QByteArray bytes = queue->frames.takeFirst();
    co_return protocol::Json::parse(bytes).value_or(protocol::AnyCodable());
}

protocol::AnyCodable member(const protocol::AnyCodable &frame, const char *key)
{
    const protocol::AnyCodable *value = frame.find(QLatin1StringView(key));
    return value ? *value : protocol::AnyCodable();
}

QCoro::Task<std::optional<protocol::AnyCodable>> awaitResponse(QWebSocket &socket, const QString &id)
{
    for (int frames = 0; frames < 64; ++frames) {
        const std::optional<protocol::AnyCodable> frame = co_await nextFrame(socket);
        if (!frame)
            co_return std::nullopt;
        if (member(*frame, "type").stringValue() == QLatin1String("res") && member(*frame, "id").stringValue() == id)
            co_return frame;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> connectOperator(QWebSocket &socket, QString port, QString token)
{
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    const std::optional<protocol::AnyCodable> challenge = co_await nextFrame(socket);
    if (!challenge)
        co_return QStringLiteral("the development gateway did not answer on port ") + port;
    QJsonObject auth;
    if (!token.isEmpty())
        auth.insert(QStringLiteral("token"), token);
    const QJsonObject connect { { QStringLiteral("type"), QStringLiteral("req") },
        { QStringLiteral("id"), QStringLiteral("c1") }, { QStringLiteral("method"), QStringLiteral("connect") },
        { QStringLiteral("params"),
            QJsonObject { { QStringLiteral("minProtocol"), 3 }, { QStringLiteral("maxProtocol"), 3 },
                { QStringLiteral("client"),
                    QJsonObject { { QStringLiteral("id"), QStringLiteral("vantrel-cli") },
                        { QStringLiteral("version"), QCoreApplication::applicationVersion() },
                        { QStringLiteral("platform"), QStringLiteral("linux") },
                        { QStringLiteral("mode"), QStringLiteral("cli") } } },
                { QStringLiteral("role"), QStringLiteral("operator") }, { QStringLiteral("auth"), auth } } } };
    socket.sendTextMessage(QString::fromUtf8(QJsonDocument(connect).toJson(QJsonDocument::Compact)));
    const std::optional<protocol::AnyCodable> hello = co_await awaitResponse(socket, QStringLiteral("c1"));
    if (!hello || member(*hello, "ok").boolValue() != true)
        co_return QStringLiteral("the development gateway refused the connection");
    co_return std::nullopt;
}

} // namespace vantrel::devtool::GatewayClient

#include "GatewayClient.moc"
