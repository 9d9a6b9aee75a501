#include "Vantrel/ExecApprovals/ExecApprovalsSocketServer.h"
#include "VantrelKit/Async/Detached.h"

#include "Vantrel/ExecApprovals/ExecApprovalsSocketPathGuard.h"
#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelProtocol/Json.h"

#include <QDateTime>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QStringDecoder>
#include <QUuid>

#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel {

namespace {

const Logger &logger()
{
    static const Logger instance = Logger::make(QStringLiteral("exec-approvals.socket"));
    return instance;
}

// Equal only when both have the same length and bytes; the bytes are compared in constant time.
bool constantTimeEquals(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    if (x.size() != y.size())
        return false;
    if (x.isEmpty())
        return true;
    return sodium_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

ExecHostResponse invalid(const QString &message, const QString &reason)
{
    return ExecHostResponse::failure({ QStringLiteral("INVALID_REQUEST"), message, reason });
}

QString freshId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The id a refusal of an unreadable message echoes: the message's own when it is a string, else
// a fresh one, as for a peer refused before its message was read.
QString replyId(const protocol::AnyCodable &message)
{
    const protocol::AnyCodable *id = message.find(QStringLiteral("id"));
    return id && id->isString() ? id->asString() : freshId();
}

// The refusal of a line that cannot be served, in the form its type's peer reads: a "deny"
// decision for "request", an "INVALID_REQUEST" result for "exec". A line whose type is unknown
// gets a record that either kind of peer reads as a refusal: type "error", "ok" false, decision
// "deny", and the error.
QByteArray refusalLine(const QString &type, const QString &id, const QString &message, const QString &reason)
{
    if (type == QStringLiteral("request"))
        return ExecJsonLine::encode(ExecApprovalSocketDecision { id, ExecApprovalDecision::deny, message }.toJson());
    ExecHostResponse refusal = ExecHostResponse::failure({ QStringLiteral("INVALID_REQUEST"), message, reason });
    refusal.id = id;
    if (type == QStringLiteral("exec")) {
        refusal.type = QStringLiteral("exec-res");
        return ExecJsonLine::encode(refusal.toJson());
    }
    QJsonObject record = refusal.toJson();
    record.insert(QStringLiteral("type"), QStringLiteral("error"));
    record.insert(QStringLiteral("decision"), ExecPolicyCodec::raw(ExecApprovalDecision::deny));
    return ExecJsonLine::encode(record);
}

// The type and id a message names, for its refusal: read from whatever JSON object the line
// holds (an unknown type counts as none).
std::pair<QString, QString> typeAndId(const std::optional<protocol::AnyCodable> &document)
{
    if (!document || !document->isObject())
        return { QString(), freshId() };
    const protocol::AnyCodable *type = document->find(QStringLiteral("type"));
    const QString name = type && type->isString() ? type->asString() : QString();
    const bool known = name == QStringLiteral("request") || name == QStringLiteral("exec");
    return { known ? name : QString(), replyId(*document) };
}

} // namespace

// What connections share with the server and outlive it with, if a dialog is still up when
// the server stops.
struct ExecApprovalsSocketServer::Core
{
    QString token;
    PromptHandler onPrompt;
    ExecHandler onExec;
    std::function<qint64()> nowMs;
    QHash<QString, qint64> seenNonces; // nonce -> time after which it may be forgotten

    bool isReplay(const QString &nonce, qint64 ts, qint64 now)
    {
        seenNonces.removeIf([now](const QHash<QString, qint64>::iterator &it) { return it.value() < now; });
        if (seenNonces.contains(nonce))
            return true;
        seenNonces.insert(nonce, std::max(ts, now) + clockSkewMs + 1);
        return false;
    }
};

class ExecApprovalsSocketConnection : public QObject
{
public:
    ExecApprovalsSocketConnection(int fd, ExecApprovalsSocketServer *server)
        : QObject(server)
        , m_fd(fd)
        , m_server(server)
        , m_readNotifier(fd, QSocketNotifier::Read, this)
        , m_writeNotifier(fd, QSocketNotifier::Write, this)
    {
        m_writeNotifier.setEnabled(false);
        m_readNotifier.setEnabled(false);
        connect(&m_readNotifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
        connect(&m_writeNotifier, &QSocketNotifier::activated, this, [this] { flush(); });
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            logger().warning(QStringLiteral("exec approvals socket request timed out"));
            finish();
        });
    }

    ~ExecApprovalsSocketConnection() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void begin(std::chrono::milliseconds readTimeout)
    {
        // Only a peer running as this very user may speak; the check comes before any read.
        struct ucred peer
        {
        };
        socklen_t length = sizeof(peer);
        if (::getsockopt(m_fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof(peer)
            || peer.uid != ::geteuid()) {
            ExecApprovalSocketDecision refusal { QUuid::createUuid().toString(QUuid::WithoutBraces),
                ExecApprovalDecision::deny, std::nullopt };
            reply(ExecJsonLine::encode(refusal.toJson()));
            return;
        }
        m_reading = true;
        m_timer.start(readTimeout);
        m_readNotifier.setEnabled(true);
        readAvailable();
    }

    // Still waiting for its line (not yet answered, refused or closed).
    bool isReading() const { return m_reading; }

    void reply(const QByteArray &line)
    {
        m_reading = false;
        m_timer.stop();
        m_readNotifier.setEnabled(false);
        m_out = line;
        flush();
    }

    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        m_reading = false;
        m_timer.stop();
        m_readNotifier.setEnabled(false);
        m_writeNotifier.setEnabled(false);
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_server)
            m_server->connectionEnded();
        deleteLater();
    }

private:
    void readAvailable()
    {
        if (m_finished || m_dispatched)
            return;
        char chunk[ExecApprovalsSocketServer::readChunk];
        // One byte past the limit tells a line of exactly the limit from a longer one.
        while (m_in.size() <= ExecApprovalsSocketServer::maxLineBytes) {
            const ssize_t n = ::recv(m_fd, chunk, sizeof(chunk), 0);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return;
                logger().error(QStringLiteral("exec approvals socket handling failed: ")
                    + QString::fromLocal8Bit(std::strerror(errno)));
                finish();
                return;
            }
            if (n == 0) {
                m_ended = true;
                dispatch();
                return;
            }
            m_in.append(chunk, n);
            if (m_in.contains('\n'))
                break;
        }
        dispatch();
    }

    void dispatch()
    {
        m_dispatched = true;
        m_reading = false;
        m_timer.stop();
        m_readNotifier.setEnabled(false);
        const qsizetype newline = m_in.indexOf('\n');
        const QByteArray bytes = newline >= 0 ? m_in.left(newline) : m_in;
        const bool unfinished = newline < 0 && !m_ended;
        m_in.clear();
        // A peer that ended without sending a byte asked nothing.
        if (bytes.isEmpty() && newline < 0) {
            finish();
            return;
        }
        // Every line is answered, also one that cannot be read: the peer learns why.
        if (bytes.size() > ExecApprovalsSocketServer::maxLineBytes || unfinished) {
            const QString message
                = QStringLiteral("request line longer than %1 bytes").arg(ExecApprovalsSocketServer::maxLineBytes);
            logger().error(QStringLiteral("exec approvals socket handling failed: ") + message);
            reply(refusalLine(QString(), freshId(), message, QStringLiteral("too-long")));
            return;
        }
        const std::optional<QString> line = decodeUtf8(bytes);
        if (!line) {
            const QString message = QStringLiteral("request line is not valid UTF-8");
            logger().error(QStringLiteral("exec approvals socket handling failed: ") + message);
            // Read with the broken bytes replaced, only to learn whom to answer how.
            const auto [type, id] = typeAndId(protocol::Json::parse(QString::fromUtf8(bytes).toUtf8()));
            reply(refusalLine(type, id, message, QStringLiteral("utf8")));
            return;
        }
        if (!m_server) {
            finish();
            return;
        }
        runDetached(serve(QPointer<ExecApprovalsSocketConnection>(this), m_server->m_core, *line),
            QStringLiteral("Exec approvals socket: serve a request"));
    }

    static QCoro::Task<void> serve(QPointer<ExecApprovalsSocketConnection> self,
        std::shared_ptr<ExecApprovalsSocketServer::Core> core, QString line);

    void flush()
    {
        while (!m_out.isEmpty()) {
            const ssize_t n = ::send(m_fd, m_out.constData(), size_t(m_out.size()), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    m_writeNotifier.setEnabled(true);
                    return;
                }
                logger().error(QStringLiteral("exec approvals socket handling failed: ")
                    + QString::fromLocal8Bit(std::strerror(errno)));
                break;
            }
            m_out.remove(0, n);
        }
        finish();
    }

    int m_fd;
    QPointer<ExecApprovalsSocketServer> m_server;
    QSocketNotifier m_readNotifier;
    QSocketNotifier m_writeNotifier;
    QTimer m_timer;
    QByteArray m_in;
    QByteArray m_out;
    bool m_reading = false;
    bool m_ended = false; // the peer shut its side down
    bool m_dispatched = false;
    bool m_finished = false;
};

QCoro::Task<void> ExecApprovalsSocketConnection::serve(
    QPointer<ExecApprovalsSocketConnection> self, std::shared_ptr<ExecApprovalsSocketServer::Core> core, QString line)
{
    // A line that is no message of a known type is refused with the reason.
    auto refuse = [&self](const QString &id, const QString &message, const QString &reason) {
        logger().error(QStringLiteral("exec approvals socket handling failed: ") + message);
        if (self)
            self->reply(refusalLine(QString(), id, message, reason));
    };
    protocol::JsonError parseError;
    const std::optional<protocol::AnyCodable> document = protocol::Json::parse(line.toUtf8(), &parseError);
    if (!document) {
        refuse(freshId(), QStringLiteral("invalid JSON: ") + parseError.message, QStringLiteral("json"));
        co_return;
    }
    if (!document->isObject()) {
        refuse(freshId(), QStringLiteral("not an object"), QStringLiteral("json"));
        co_return;
    }
    const protocol::AnyCodable *typeValue = document->find(QStringLiteral("type"));
    if (!typeValue || !typeValue->isString()) {
        refuse(replyId(*document), QStringLiteral("\"type\" must be a string"), QStringLiteral("type"));
        co_return;
    }
    const QString type = typeValue->asString();
    if (type == QStringLiteral("request")) {
        QString error;
        const std::optional<ExecApprovalSocketRequest> request = ExecApprovalSocketRequest::fromJson(*document, &error);
        if (!request) {
            // Refused at once, with the reason: nobody can be shown what cannot be read, and the
            // peer waits for an answer.
            logger().error(QStringLiteral("exec approvals socket handling failed: ") + error);
            if (self)
                self->reply(ExecJsonLine::encode(
                    ExecApprovalSocketDecision { replyId(*document), ExecApprovalDecision::deny, error }.toJson()));
            co_return;
        }
        ExecApprovalDecision decision = ExecApprovalDecision::deny;
        if (!core->token.isEmpty() && constantTimeEquals(request->token, core->token) && core->onPrompt) {
            const ExecApprovalDecision answer = co_await core->onPrompt(request->request);
            decision = answer;
        }
        if (!self)
            co_return;
        self->reply(ExecJsonLine::encode(ExecApprovalSocketDecision { request->id, decision, std::nullopt }.toJson()));
        co_return;
    }
    if (type != QStringLiteral("exec")) {
        refuse(replyId(*document), QStringLiteral("\"type\" must be \"request\" or \"exec\""), QStringLiteral("type"));
        co_return;
    }
    QString error;
    const std::optional<ExecHostSocketRequest> message = ExecHostSocketRequest::fromJson(*document, &error);
    if (!message) {
        logger().error(QStringLiteral("exec approvals socket handling failed: ") + error);
        if (self) {
            ExecHostResponse refusal = invalid(QStringLiteral("invalid request: ") + error, QStringLiteral("json"));
            refusal.type = QStringLiteral("exec-res");
            refusal.id = replyId(*document);
            self->reply(ExecJsonLine::encode(refusal.toJson()));
        }
        co_return;
    }
    const qint64 now = core->nowMs ? core->nowMs() : QDateTime::currentMSecsSinceEpoch();
    ExecHostResponse response;
    // Compared against bounds computed from now, so no difference can overflow.
    if (message->ts < now - ExecApprovalsSocketServer::clockSkewMs
        || message->ts > now + ExecApprovalsSocketServer::clockSkewMs) {
        response = invalid(QStringLiteral("expired request"), QStringLiteral("ttl"));
    } else if (core->token.isEmpty()
        || !constantTimeEquals(
            ExecApprovalsSocketServer::hmacHex(core->token, message->nonce, message->ts, message->requestJson),
            message->hmac)) {
        response = invalid(QStringLiteral("invalid auth"), QStringLiteral("hmac"));
    } else if (core->isReplay(message->nonce, message->ts, now)) {
        response = invalid(QStringLiteral("replayed request"), QStringLiteral("replay"));
    } else {
        QString payloadError;
        const std::optional<ExecHostRequest> request
            = ExecHostRequest::fromJson(message->requestJson.toUtf8(), &payloadError);
        if (!request) {
            // The field that failed, so that the peer can mend it.
            response = invalid(QStringLiteral("invalid payload: ") + payloadError, QStringLiteral("json"));
        } else if (core->onExec) {
            ExecHostResponse result = co_await core->onExec(*request);
            response = std::move(result);
        } else {
            response = ExecHostResponse::failure(
                { QStringLiteral("UNAVAILABLE"), QStringLiteral("exec host unavailable"), std::nullopt });
        }
    }
    if (!self)
        co_return;
    response.type = QStringLiteral("exec-res");
    response.id = message->id;
    self->reply(ExecJsonLine::encode(response.toJson()));
}

ExecApprovalsSocketServer::ExecApprovalsSocketServer(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_core(std::make_shared<Core>())
{
    m_core->token = m_options.token;
    m_core->onPrompt = m_options.onPrompt;
    m_core->onExec = m_options.onExec;
    m_core->nowMs = m_options.nowMs;
    m_backoff.setSingleShot(true);
    connect(&m_backoff, &QTimer::timeout, this, [this] {
        if (m_notifier && m_running && m_active < m_options.maxConnections)
            m_notifier->setEnabled(true);
        acceptPending();
    });
}

ExecApprovalsSocketServer::~ExecApprovalsSocketServer()
{
    stop();
}

QString ExecApprovalsSocketServer::hmacHex(
    const QString &token, const QString &nonce, qint64 ts, const QString &requestJson)
{
    const QByteArray message = nonce.toUtf8() + ':' + QByteArray::number(ts) + ':' + requestJson.toUtf8();
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message, token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void ExecApprovalsSocketServer::start()
{
    if (m_running)
        return;
    m_running = true;
    const int fd = openSocket();
    if (fd < 0) {
        m_running = false;
        return;
    }
    m_fd = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { acceptPending(); });
}

int ExecApprovalsSocketServer::openSocket()
{
    const QString &path = m_options.socketPath;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        logger().error(QStringLiteral("exec approvals socket create failed"));
        return -1;
    }
    std::optional<ExecApprovalsSocketPathGuardError> guard = ExecApprovalsSocketPathGuard::hardenParentDirectory(path);
    if (!guard)
        guard = ExecApprovalsSocketPathGuard::removeExistingSocket(path);
    if (guard) {
        logger().error(QStringLiteral("exec approvals socket path hardening failed: ") + guard->description());
        ::close(fd);
        return -1;
    }
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (bytes.size() > maxPathBytes || bytes.isEmpty()) {
        logger().error(QStringLiteral("exec approvals socket path too long"));
        ::close(fd);
        return -1;
    }
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    address.sun_path[bytes.size()] = '\0';
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        logger().error(QStringLiteral("exec approvals socket bind failed"));
        ::close(fd);
        return -1;
    }
    if (::chmod(bytes.constData(), 0600) != 0) {
        logger().error(QStringLiteral("exec approvals socket chmod failed"));
        ::close(fd);
        ExecApprovalsSocketPathGuard::removeExistingSocket(path);
        return -1;
    }
    if (::listen(fd, listenBacklog) != 0) {
        logger().error(QStringLiteral("exec approvals socket listen failed"));
        ::close(fd);
        ExecApprovalsSocketPathGuard::removeExistingSocket(path);
        return -1;
    }
    logger().info(QStringLiteral("exec approvals socket listening at ") + path);
    return fd;
}

void ExecApprovalsSocketServer::acceptPending()
{
    const int limit = std::max(1, m_options.maxConnections);
    // A backlog's worth per wake-up at most: the notifier fires again for the rest, and the
    // loop meanwhile serves what it has accepted.
    for (int taken = 0; taken < listenBacklog && m_running && m_fd >= 0; ++taken) {
        m_accepted.removeIf([](const QPointer<ExecApprovalsSocketConnection> &c) { return !c || !c->isReading(); });
        const bool full = m_active >= limit;
        if (full && m_accepted.isEmpty()) {
            // Every place is answering a request: further peers wait in the listen backlog.
            if (m_notifier)
                m_notifier->setEnabled(false);
            return;
        }
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            const int code = errno;
            if (code == EINTR)
                continue;
            if (code == EAGAIN || code == EWOULDBLOCK)
                return;
            // Out of descriptors or memory, or a peer gone before we took it: wait a little
            // and go on; only stop() ends accepting.
            logger().warning(
                QStringLiteral("exec approvals socket accept failed: ") + QString::fromLocal8Bit(std::strerror(code)));
            pauseAccepting(m_options.acceptBackoff);
            return;
        }
        // The newcomer takes the place of the oldest peer that has still not sent its line.
        if (full)
            dropOldestReader();
        ++m_active;
        auto *connection = new ExecApprovalsSocketConnection(client, this);
        connection->begin(m_options.readTimeout);
        if (connection->isReading())
            m_accepted.append(connection);
    }
}

bool ExecApprovalsSocketServer::dropOldestReader()
{
    while (!m_accepted.isEmpty()) {
        const QPointer<ExecApprovalsSocketConnection> oldest = m_accepted.takeFirst();
        if (!oldest || !oldest->isReading())
            continue;
        logger().debug(QStringLiteral("exec approvals socket connection closed to make room: no complete line"));
        oldest->finish();
        return true;
    }
    return false;
}

void ExecApprovalsSocketServer::pauseAccepting(std::chrono::milliseconds delay)
{
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_backoff.start(delay);
}

void ExecApprovalsSocketServer::connectionEnded()
{
    --m_active;
    Q_EMIT connectionFinished();
    if (m_running && m_notifier && m_active < m_options.maxConnections && !m_backoff.isActive()) {
        m_notifier->setEnabled(true);
        QTimer::singleShot(0, this, [this] { acceptPending(); });
    }
}

void ExecApprovalsSocketServer::stop()
{
    const bool wasRunning = m_running || m_fd >= 0;
    m_running = false;
    m_backoff.stop();
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // The connection class has no meta-object of its own: pick it out of the children by type.
    const QObjectList children = this->children();
    for (QObject *child : children) {
        if (auto *connection = dynamic_cast<ExecApprovalsSocketConnection *>(child)) {
            connection->setParent(nullptr);
            connection->finish();
        }
    }
    m_active = 0;
    m_accepted.clear();
    if (wasRunning && !m_options.socketPath.isEmpty()) {
        if (const auto error = ExecApprovalsSocketPathGuard::removeExistingSocket(m_options.socketPath))
            logger().warning(QStringLiteral("exec approvals socket cleanup failed: ") + error->description());
    }
}

ExecApprovalsPromptServer::ExecApprovalsPromptServer(Handlers handlers, QObject *parent)
    : QObject(parent)
    , m_handlers(std::move(handlers))
{
}

ExecApprovalsPromptServer::~ExecApprovalsPromptServer()
{
    stop();
}

ExecApprovalsPromptServer &ExecApprovalsPromptServer::shared()
{
    return SharedInstance<ExecApprovalsPromptServer>::get();
}

void ExecApprovalsPromptServer::start()
{
    if (m_server)
        return;
    const ExecApprovalsResolved resolved
        = ExecApprovalsStore::resolveFromFile(ExecApprovalsStore::ensureFile(), std::nullopt);
    ExecApprovalsSocketServer::Options options;
    options.socketPath = resolved.socketPath;
    options.token = resolved.token;
    options.onPrompt = m_handlers.onPrompt;
    options.onExec = m_handlers.onExec;
    m_server = std::make_unique<ExecApprovalsSocketServer>(std::move(options));
    m_server->start();
}

void ExecApprovalsPromptServer::stop()
{
    if (!m_server)
        return;
    m_server->stop();
    m_server.reset();
}

} // namespace vantrel
