#include "SingleInstance.h"

#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/PrivateFolder.h"
#include "VantrelProtocol/Json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vantrel {

namespace {
constexpr qint64 maxMessageBytes = 64 * 1024;
constexpr int readTimeoutMs = 5000;
constexpr qint64 maxLockFileBytes = 8 * 1024;

Logger logger()
{
    return Logger::make(QStringLiteral("app"));
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int openLockFile(const QString &path)
{
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Held by a start while it decides: from before it tries the lock until the copy that took it
// has written where it listens. A start that finds the lock taken therefore always finds the
// running copy's address too, however many start at once.
class StartLock
{
public:
    explicit StartLock(const QString &path)
        : m_fd(openLockFile(path))
    {
        if (m_fd < 0)
            return;
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~StartLock() { release(); }
    StartLock(const StartLock &) = delete;
    StartLock &operator=(const StartLock &) = delete;

    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

QString absoluteFolder(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

SingleInstance::SingleInstance(QString stateDir, QString socketPath, QObject *parent)
    : QObject(parent)
    , m_stateDir(absoluteFolder(stateDir))
    , m_path(socketPath.isEmpty() ? defaultSocketPath(stateDir) : std::move(socketPath))
{
}

SingleInstance::~SingleInstance()
{
    // The socket goes first: a start that finds the lock free never finds a socket of ours.
    delete m_server;
    m_server = nullptr;
    releaseLock();
}

QString SingleInstance::defaultSocketPath(const QString &stateDir)
{
    const QByteArray digest
        = QCryptographicHash::hash(absoluteFolder(stateDir).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString name = QStringLiteral("vantrel-") + QString::fromLatin1(digest) + QStringLiteral(".sock");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(name);
    return QDir(QDir::tempPath())
        .filePath(
            QStringLiteral("vantrel-%1-").arg(::getuid()) + QString::fromLatin1(digest) + QStringLiteral(".sock"));
}

QString SingleInstance::lockPath(const QString &stateDir)
{
    return QDir(stateDir).filePath(QStringLiteral("vantrel-app.lock"));
}

std::optional<SingleInstance::RunningCopy> SingleInstance::readLockFile(const QString &stateDir)
{
    QFile file(lockPath(stateDir));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.read(maxLockFileBytes);
    // The pid on the first line, the socket's path (which may be empty) on the second.
    const qsizetype end = content.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 pid = content.left(end).toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    QByteArray path = content.mid(end + 1);
    if (!path.endsWith('\n'))
        return std::nullopt; // cut short
    path.chop(1);
    return RunningCopy { pid, QFile::decodeName(path) };
}

QString SingleInstance::unreachableText(std::optional<qint64> pid, const QString &stateDir)
{
    return QStringLiteral("Vantrel: a copy of the app already runs on the state folder %1 (pid %2),\n"
                          "and this start could not reach it to hand it over. Use that copy, or end it first.\n")
        .arg(stateDir, pid ? QString::number(*pid) : QStringLiteral("unknown"));
}

SingleInstance::Outcome SingleInstance::start(const QStringList &arguments, int connectTimeoutMs)
{
    if (const std::optional<QString> error = PrivateFolder::ensure(m_stateDir, {})) {
        logger().warning(QStringLiteral("single-instance lock unavailable; the app runs without it"),
            { { QStringLiteral("error"), *error } });
        return Outcome::failed;
    }
    const QString lock = lockPath(m_stateDir);
    // Twice: a copy that could not be reached may have been ending, and its lock is free then.
    for (int attempt = 0; attempt < 2; ++attempt) {
        StartLock starting(lock + QStringLiteral(".start"));
        const int fd = openLockFile(lock);
        if (fd < 0) {
            logger().warning(QStringLiteral("single-instance lock unavailable; the app runs without it"),
                { { QStringLiteral("error"), systemError(errno) } });
            return Outcome::failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_lockFd = fd;
            m_running.reset();
            listen();
            writeLockFile();
            return Outcome::primary;
        }
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK) {
            logger().warning(QStringLiteral("single-instance lock unavailable; the app runs without it"),
                { { QStringLiteral("error"), systemError(error) } });
            return Outcome::failed;
        }
        m_running = readLockFile(m_stateDir);
        starting.release();
        if (m_running && !m_running->socketPath.isEmpty()
            && forward(m_running->socketPath, arguments, connectTimeoutMs))
            return Outcome::forwarded;
    }
    return Outcome::running;
}

bool SingleInstance::forward(const QString &path, const QStringList &arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(path);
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
    // This copy holds the lock, so a socket file left there belongs to a copy that ended.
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

void SingleInstance::writeLockFile()
{
    const QByteArray content
        = QByteArray::number(qint64(::getpid())) + '\n' + (m_server ? QFile::encodeName(m_path) : QByteArray()) + '\n';
    if (::ftruncate(m_lockFd, 0) != 0
        || ::pwrite(m_lockFd, content.constData(), size_t(content.size()), 0) != content.size())
        logger().warning(QStringLiteral("single-instance lock file not written; later starts cannot reach this copy"),
            { { QStringLiteral("error"), systemError(errno) } });
}

void SingleInstance::releaseLock()
{
    if (m_lockFd < 0)
        return;
    // What the file says is true only while the lock is held.
    [[maybe_unused]] const int emptied = ::ftruncate(m_lockFd, 0);
    ::close(m_lockFd);
    m_lockFd = -1;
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
