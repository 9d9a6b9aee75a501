#include "SingleInstance.h"

#include "Vantrel/Platform/DirectoryLock.h"
#include "Vantrel/Support/ProcessEnding.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/PrivateFolder.h"
#include "VantrelProtocol/Json.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel {

namespace {
constexpr qint64 maxMessageBytes = 64 * 1024;
constexpr int readTimeoutMs = 5000;
constexpr qint64 maxLockFileBytes = 8 * 1024;
constexpr qint64 maxEnvironmentBytes = 256 * 1024;
// Between two tries at a running copy that did not answer (yet).
constexpr auto retryStep = std::chrono::milliseconds(50);
// Each wait inside a try: short, so a termination signal ends the start at once.
constexpr int waitStepMs = 100;
constexpr int legacyConnectMs = 500;
constexpr char acknowledgement[] = "ok\n";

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

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

int waitFor(qint64 deadline)
{
    return int(std::clamp<qint64>(deadline - now(), 0, waitStepMs));
}

// Whether flock's answer says the filesystem takes no such locks (rather than that it is taken).
bool locksUnsupported(int error)
{
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

// The process's environment, when it is this user's and readable.
std::optional<QHash<QString, QString>> environmentOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.read(maxEnvironmentBytes);
    QHash<QString, QString> environment;
    for (const QByteArray &entry : content.split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0)
            environment.insert(
                QString::fromLocal8Bit(entry.left(equals)), QString::fromLocal8Bit(entry.mid(equals + 1)));
    }
    return environment;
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

QString SingleInstance::lockFolderPath(const QString &stateDir)
{
    return QDir(stateDir).filePath(QStringLiteral("vantrel-app.lock.d"));
}

QStringList SingleInstance::legacySocketPaths()
{
    QStringList paths;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        paths << QDir(runtime).filePath(QStringLiteral("vantrel.sock"));
    paths << QDir(QDir::tempPath()).filePath(QStringLiteral("vantrel-%1.sock").arg(::getuid()));
    return paths;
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
    const QByteArray content = file.open(QIODevice::ReadOnly) ? file.read(maxLockFileBytes) : QByteArray();
    // The pid on the first line, the socket's path (which may be empty) on the second.
    const qsizetype end = content.indexOf('\n');
    bool ok = false;
    const qint64 pid = end < 0 ? 0 : content.left(end).toLongLong(&ok);
    QByteArray path = content.mid(end + 1);
    if (end >= 0 && ok && pid > 0 && path.endsWith('\n')) {
        path.chop(1);
        return RunningCopy { pid, QFile::decodeName(path) };
    }
    // Where the filesystem takes no file locks, the lock folder says it.
    if (const std::optional<DirectoryLock::Owner> owner = DirectoryLock::read(lockFolderPath(stateDir)))
        return RunningCopy { owner->pid, owner->socketPath };
    return std::nullopt;
}

QString SingleInstance::unreachableText(std::optional<qint64> pid, const QString &stateDir)
{
    return QStringLiteral("Vantrel: a copy of the app already runs on the state folder %1 (pid %2),\n"
                          "and this start could not reach it to hand it over. Use that copy, or end it first.\n")
        .arg(stateDir, pid ? QString::number(*pid) : QStringLiteral("unknown"));
}

QString SingleInstance::unguardedText(const QString &error, const QString &stateDir)
{
    return QStringLiteral("Vantrel: no lock could be taken in the state folder %1 (%2),\n"
                          "so this start cannot tell whether another copy of the app runs on it. It does not start.\n")
        .arg(stateDir, error);
}

SingleInstance::Lock SingleInstance::takeLock()
{
    if (m_fileLocks) {
        const QString lock = lockPath(m_stateDir);
        const int fd = openLockFile(lock);
        if (fd < 0) {
            m_error = systemError(errno);
            return Lock::failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_lockFd = fd;
            return Lock::taken;
        }
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            m_running = readLockFile(m_stateDir);
            return Lock::held;
        }
        if (!locksUnsupported(error)) {
            m_error = systemError(error);
            return Lock::failed;
        }
        logger().info(QStringLiteral("the state folder takes no file locks; a lock folder stands in"),
            { { QStringLiteral("error"), systemError(error) } });
        m_fileLocks = false;
    }
    if (!m_lockFolder)
        m_lockFolder = std::make_unique<DirectoryLock>(lockFolderPath(m_stateDir));
    switch (m_lockFolder->tryTake(m_path)) {
    case DirectoryLock::Result::taken:
        return Lock::taken;
    case DirectoryLock::Result::held:
        if (const std::optional<DirectoryLock::Owner> owner = m_lockFolder->owner())
            m_running = RunningCopy { owner->pid, owner->socketPath };
        return Lock::held;
    case DirectoryLock::Result::failed:
        break;
    }
    m_error = m_lockFolder->error();
    return Lock::failed;
}

SingleInstance::Outcome SingleInstance::start(const QStringList &arguments, int handOverMs)
{
    if (const std::optional<QString> error = PrivateFolder::ensure(m_stateDir, {})) {
        m_error = *error;
        logger().warning(QStringLiteral("single-instance lock unavailable"), { { QStringLiteral("error"), *error } });
        return Outcome::failed;
    }
    QByteArray message = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    message.append('\n');
    if (message.size() > maxMessageBytes) {
        logger().warning(QStringLiteral("arguments too long to forward"));
        message = "[]\n";
    }
    const qint64 deadline = now() + handOverMs;
    for (;;) {
        if (ProcessEnding::requested())
            return Outcome::ending;
        m_running.reset();
        Lock lock = Lock::failed;
        {
            // With file locks, held from before the lock is tried until the copy that took it has
            // written where it listens: a start that finds the lock taken finds the address too.
            std::optional<StartLock> starting;
            if (m_fileLocks)
                starting.emplace(lockPath(m_stateDir) + QStringLiteral(".start"));
            lock = takeLock();
            if (lock == Lock::taken) {
                if (m_legacyStateFolderOf && handOverToOlderCopy(message)) {
                    releaseLock();
                    return Outcome::forwarded;
                }
                listen();
                writeLockFile();
                return Outcome::primary;
            }
        }
        if (lock == Lock::failed) {
            logger().warning(
                QStringLiteral("single-instance lock unavailable"), { { QStringLiteral("error"), m_error } });
            return Outcome::failed;
        }
        if (m_running && !m_running->socketPath.isEmpty() && forward(m_running->socketPath, message, deadline))
            return Outcome::forwarded;
        if (ProcessEnding::requested())
            return Outcome::ending;
        // Not listening yet, busy starting, or ending (its lock is free then): tried again.
        if (now() >= deadline)
            return Outcome::running;
        std::this_thread::sleep_for(retryStep);
    }
}

bool SingleInstance::forward(const QString &path, const QByteArray &message, qint64 deadline)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    while (socket.state() == QLocalSocket::ConnectingState && !ProcessEnding::requested() && now() < deadline)
        socket.waitForConnected(waitFor(deadline));
    if (socket.state() != QLocalSocket::ConnectedState)
        return false;
    socket.write(message);
    QByteArray answer;
    // The answer comes once the running copy's event loop has read the arguments, which may be a
    // while during its start; a copy that ends meanwhile closes the connection unanswered.
    while (!answer.contains('\n') && !ProcessEnding::requested()) {
        answer += socket.readAll();
        if (answer.contains('\n') || socket.state() != QLocalSocket::ConnectedState || now() >= deadline)
            break;
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(waitFor(deadline));
        else
            socket.waitForReadyRead(waitFor(deadline));
    }
    answer += socket.readAll();
    socket.abort();
    return answer.startsWith(acknowledgement);
}

// An older version listens on one socket in the runtime folder and takes no lock. A copy found
// there that runs on this state folder (its environment says which) is handed the arguments as
// it reads them: it answers nothing, and this start ends as after any hand-over.
bool SingleInstance::handOverToOlderCopy(const QByteArray &message)
{
    for (const QString &path : legacySocketPaths()) {
        if (path == m_path)
            continue;
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(legacyConnectMs))
            continue;
        struct ucred peer = {};
        socklen_t size = sizeof peer;
        if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0
            || peer.uid != ::getuid() || peer.pid <= 0)
            continue;
        const std::optional<QHash<QString, QString>> environment = environmentOf(peer.pid);
        if (!environment || absoluteFolder(m_legacyStateFolderOf(*environment)) != m_stateDir)
            continue;
        socket.write(message);
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(legacyConnectMs)) { }
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(legacyConnectMs);
        logger().info(QStringLiteral("an older version of the app runs on this state folder; handed over to it"),
            { { QStringLiteral("pid"), QString::number(peer.pid) } });
        m_running = RunningCopy { peer.pid, path };
        return true;
    }
    return false;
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
    // The lock folder named the socket as it was made.
    if (m_lockFd < 0)
        return;
    const QByteArray content
        = QByteArray::number(qint64(::getpid())) + '\n' + (m_server ? QFile::encodeName(m_path) : QByteArray()) + '\n';
    if (::ftruncate(m_lockFd, 0) != 0
        || ::pwrite(m_lockFd, content.constData(), size_t(content.size()), 0) != content.size())
        logger().warning(QStringLiteral("single-instance lock file not written; later starts cannot reach this copy"),
            { { QStringLiteral("error"), systemError(errno) } });
}

void SingleInstance::releaseLock()
{
    if (m_lockFolder)
        m_lockFolder->release();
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
            if (!document || !document->isArray()) {
                socket->disconnectFromServer();
                logger().warning(QStringLiteral("forwarded arguments unreadable"));
                return;
            }
            // The start that sent them ends on this answer; the connection closes once it is sent.
            socket->write(acknowledgement);
            socket->disconnectFromServer();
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
