#include "AutomationBridgeSocketHost.h"

#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/PrivateFolder.h"
#include "VantrelProtocol/Json.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantrel {

namespace {

using protocol::AnyCodable;

const char *const timerProperty = "vantrelBridgeTimer";

Logger automationBridgeSocketHostLogger()
{
    return Logger::make(QStringLiteral("AutomationBridge"));
}

std::optional<uid_t> peerUid(const QLocalSocket *socket)
{
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return std::nullopt;
    struct ucred credentials
    {
    };
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials))
        return std::nullopt;
    return credentials.uid;
}

QByteArray frame(const QByteArray &payload)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), out.data());
    return out + payload;
}

QByteArray errorJson(const QString &code, const QString &message, const std::optional<AnyCodable> &id)
{
    AnyCodable::Object error { { QStringLiteral("code"), AnyCodable(code) },
        { QStringLiteral("message"), AnyCodable(message) } };
    AnyCodable::Object object { { QStringLiteral("ok"), AnyCodable(false) },
        { QStringLiteral("error"), AnyCodable(std::move(error)) } };
    if (id)
        object.emplace(QStringLiteral("id"), *id);
    return protocol::Json::serialize(AnyCodable(std::move(object))).value_or(QByteArray());
}

} // namespace

AutomationBridgeSocketHost::AutomationBridgeSocketHost(
    QString socketPath, Limits limits, QSet<QString> allowedTeamIDs, QObject *parent)
    : QObject(parent)
    , m_path(std::move(socketPath))
    , m_limits(limits)
    , m_allowedTeamIDs(std::move(allowedTeamIDs))
{
}

AutomationBridgeSocketHost::~AutomationBridgeSocketHost()
{
    stop();
}

qsizetype AutomationBridgeSocketHost::maxSocketPathBytes()
{
    return qsizetype(sizeof(sockaddr_un::sun_path)) - 1;
}

bool AutomationBridgeSocketHost::isListening() const
{
    return m_server && m_server->isListening();
}

int AutomationBridgeSocketHost::connectionCount() const
{
    return m_server ? int(m_server->findChildren<QLocalSocket *>().size()) : 0;
}

std::optional<QString> AutomationBridgeSocketHost::start()
{
    if (isListening())
        return std::nullopt;
    if (QFile::encodeName(m_path).size() > maxSocketPathBytes())
        return QStringLiteral("The socket path is too long for a Unix socket (%1 bytes at most): %2")
            .arg(maxSocketPathBytes())
            .arg(m_path);
    const QString folder = QFileInfo(m_path).absolutePath();
    if (const auto error = PrivateFolder::ensure(folder, folder))
        return *error;
    // Only a stale socket of ours is removed; anything else at the path stays.
    struct stat info
    {
    };
    const QByteArray native = QFile::encodeName(m_path);
    if (::lstat(native.constData(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode))
            return QStringLiteral("Something other than a socket is at %1; it is left alone.").arg(m_path);
        ::unlink(native.constData());
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(16);
    if (!m_server->listen(m_path)) {
        const QString error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return error;
    }
    ::chmod(native.constData(), 0600);
    connect(m_server, &QLocalServer::newConnection, this, &AutomationBridgeSocketHost::acceptPending);
    return std::nullopt;
}

void AutomationBridgeSocketHost::stop()
{
    if (!m_server)
        return;
    const auto sockets = m_server->findChildren<QLocalSocket *>();
    for (QLocalSocket *socket : sockets)
        socket->abort();
    m_server->close();
    delete m_server;
    m_server = nullptr;
    ::unlink(QFile::encodeName(m_path).constData());
}

void AutomationBridgeSocketHost::acceptPending()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        const auto uid = peerUid(socket);
        if (!uid || *uid != ::getuid()) {
            automationBridgeSocketHostLogger().warning(
                QStringLiteral("AutomationBridge refused a peer of another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        timer->setInterval(m_limits.requestTimeoutMs);
        socket->setProperty(timerProperty, QVariant::fromValue<QObject *>(timer));
        connect(timer, &QTimer::timeout, socket, [socket] {
            automationBridgeSocketHostLogger().debug(
                QStringLiteral("AutomationBridge cut off a peer that sent no full request in time"));
            socket->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        timer->start();
        readFrom(socket);
    }
}

void AutomationBridgeSocketHost::armTimeout(QLocalSocket *socket)
{
    if (auto *timer = qobject_cast<QTimer *>(socket->property(timerProperty).value<QObject *>()))
        timer->start();
}

void AutomationBridgeSocketHost::readFrom(QLocalSocket *socket)
{
    while (socket->state() == QLocalSocket::ConnectedState && socket->bytesAvailable() >= 4) {
        char header[4];
        socket->peek(header, 4);
        const quint32 length = qFromBigEndian<quint32>(header);
        if (length == 0) {
            reject(socket, QStringLiteral("invalidRequest"), QStringLiteral("Empty message."));
            return;
        }
        if (qint64(length) > m_limits.maxMessageBytes) {
            reject(socket, QStringLiteral("messageTooLarge"),
                QStringLiteral("Message of %1 bytes exceeds the limit of %2 bytes.")
                    .arg(length)
                    .arg(m_limits.maxMessageBytes));
            return;
        }
        if (socket->bytesAvailable() < 4 + qint64(length))
            return; // the rest of the frame is still coming; the timeout keeps running
        socket->skip(4);
        const QByteArray payload = socket->read(length);
        protocol::JsonError jsonError;
        const auto parsed = protocol::Json::parse(payload, &jsonError);
        if (!parsed || !parsed->isObject()) {
            reject(socket, QStringLiteral("invalidRequest"),
                parsed ? QStringLiteral("A request is a JSON object.")
                       : QStringLiteral("Invalid JSON at offset %1: %2").arg(jsonError.offset).arg(jsonError.message));
            return;
        }
        std::optional<AnyCodable> id;
        const auto &object = parsed->asObject();
        if (const auto it = object.find(QStringLiteral("id"));
            it != object.end() && (it->second.isString() || it->second.isInteger()))
            id = it->second;
        answer(socket,
            errorJson(
                QStringLiteral("unsupported"), QStringLiteral("UI automation is not supported on this system."), id));
        armTimeout(socket);
    }
}

void AutomationBridgeSocketHost::answer(QLocalSocket *socket, const QByteArray &json)
{
    socket->write(frame(json));
    socket->flush();
}

void AutomationBridgeSocketHost::reject(QLocalSocket *socket, const QString &code, const QString &message)
{
    answer(socket, errorJson(code, message, std::nullopt));
    socket->disconnectFromServer();
    // Unread input of a cut-off peer is dropped, and nothing more is read from it.
    socket->disconnect(this);
}

} // namespace vantrel
