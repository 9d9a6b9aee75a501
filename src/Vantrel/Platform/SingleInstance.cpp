#include "SingleInstance.h"

#include "VantrelKit/Logging/Logger.h"
#include "VantrelProtocol/Json.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

namespace vantrel {

namespace {
constexpr qint64 maxMessageBytes = 64 * 1024;
constexpr int readTimeoutMs = 5000;

Logger logger()
{
    return Logger::make(QStringLiteral("app"));
}
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent)
    , m_path(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(QStringLiteral("vantrel.sock"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("vantrel-%1.sock").arg(::getuid()));
}

SingleInstance::Outcome SingleInstance::start(const QStringList &arguments, int connectTimeoutMs)
{
    if (forward(arguments, connectTimeoutMs))
        return Outcome::forwarded;
    return listen() ? Outcome::primary : Outcome::failed;
}

bool SingleInstance::forward(const QStringList &arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    message.append('\n');
    if (message.size() > maxMessageBytes) {
        logger().warning(QStringLiteral("arguments too long to forward"));
        message = "[]\n";
    }
    socket.write(message);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(timeoutMs)) { }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered, so a socket file left there is stale.
    QLocalServer::removeServer(m_path);
    if (!m_server->listen(m_path)) {
        logger().warning(QStringLiteral("single-instance socket unavailable"),
            { { QStringLiteral("error"), m_server->errorString() } });
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(readTimeoutMs, socket, [socket] { socket->abort(); });
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() > maxMessageBytes) {
                logger().warning(QStringLiteral("forwarded arguments too long; dropped"));
                socket->abort();
                return;
            }
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0)
                return;
            const std::optional<protocol::AnyCodable> document = protocol::Json::parse(buffer->left(end));
            socket->disconnectFromServer();
            if (!document || !document->isArray()) {
                logger().warning(QStringLiteral("forwarded arguments unreadable"));
                return;
            }
            QStringList arguments;
            for (const protocol::AnyCodable &value : document->asArray()) {
                if (value.isString())
                    arguments.append(value.asString());
            }
            Q_EMIT argumentsReceived(arguments);
        });
    }
}

} // namespace vantrel
