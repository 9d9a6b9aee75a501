#include "Vantrel/ExecApprovals/ExecApprovalsPromptPresenter.h"
#include "Vantrel/ExecApprovals/ExecApprovalsSocketPathGuard.h"
#include "Vantrel/ExecApprovals/ExecApprovalsSocketServer.h"
#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/ExecApprovals/ExecHostExecutor.h"

#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelProtocol/Json.h"

#include "ExecTestText.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <thread>

namespace vantrel {
namespace {

using namespace exectest;

int connectTo(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray readToEnd(int fd)
{
    QByteArray out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

// A raw client on its own thread (blocking calls), so the server's event loop keeps running.
struct Client
{
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<QByteArray> reply = std::make_shared<QByteArray>();

    Client(const QString &path, QByteArray bytes, bool shutdownWrite = false)
    {
        thread = std::thread([path, bytes, shutdownWrite, done = done, reply = reply] {
            const int fd = connectTo(path);
            if (fd >= 0) {
                ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
                if (shutdownWrite)
                    ::shutdown(fd, SHUT_WR);
                *reply = readToEnd(fd);
                ::close(fd);
            }
            *done = true;
        });
    }
    ~Client()
    {
        if (thread.joinable())
            thread.join();
    }
    QByteArray wait()
    {
        EXPECT_TRUE(test::waitUntil([this] { return done->load(); }, 15000));
        thread.join();
        return *reply;
    }
};

QJsonObject parse(const QByteArray &line)
{
    return QJsonDocument::fromJson(line).object();
}

class FakePresenter final : public ExecApprovalsPromptPresenter
{
public:
    // Fake: the real dialog is a widget; its own test clicks it.
    ExecApprovalDecision answer = ExecApprovalDecision::allowOnce;
    QList<ExecApprovalPromptRequest> seen;
    QCoro::Task<ExecApprovalDecision> prompt(ExecApprovalPromptRequest request) override
    {
        seen.append(request);
        auto copy = answer; // a copy: co_return moves from what it names
        co_return copy;
    }
};

struct Fixture
{
    test::IsolatedEnvironment env;
    FakePresenter presenter;
    std::unique_ptr<ExecHostExecutor> executor;
    std::unique_ptr<ExecApprovalsSocketServer> server;
    QString token = QStringLiteral("secret-token");
    qint64 now = 1'700'000'000'000;

    explicit Fixture(std::function<void(ExecApprovalsSocketServer::Options &)> adjust = {})
    {
        executor = std::make_unique<ExecHostExecutor>(ExecHostExecutor::Dependencies { &presenter, nullptr, {}, {} });
        ExecApprovalsSocketServer::Options options;
        options.socketPath = env.path(QStringLiteral("run/approvals.sock"));
        options.token = token;
        options.nowMs = [this] { return now; };
        options.onPrompt = [this](ExecApprovalPromptRequest r) { return presenter.prompt(std::move(r)); };
        options.onExec = [this](ExecHostRequest r) { return executor->handle(std::move(r)); };
        if (adjust)
            adjust(options);
        server = std::make_unique<ExecApprovalsSocketServer>(std::move(options));
        server->start();
    }
    QString path() const { return server->socketPath(); }

    QByteArray execLine(const ExecHostRequest &request, qint64 ts, const QString &nonce = QStringLiteral("n1"),
        std::optional<QString> hmac = std::nullopt)
    {
        ExecHostSocketRequest message;
        message.type = QStringLiteral("exec");
        message.id = QStringLiteral("e1");
        message.nonce = nonce;
        message.ts = ts;
        message.requestJson = QString::fromUtf8(QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact));
        message.hmac = hmac.value_or(ExecApprovalsSocketServer::hmacHex(token, nonce, ts, message.requestJson));
        return ExecJsonLine::encode(message.toJson());
    }
};

ExecHostRequest command(QStringList argv)
{
    ExecHostRequest request;
    request.command = std::move(argv);
    return request;
}

mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

void allowEverything()
{
    ExecApprovalsStore::updateDefaults([](ExecApprovalsDefaults &d) {
        d.security = ExecSecurity::full;
        d.ask = ExecAsk::off;
    });
}

TEST(ExecApprovalsSocketServer, ListensPrivatelyAndCleansUp)
{
    Fixture f;
    ASSERT_TRUE(f.server->isRunning());
    ASSERT_GE(f.server->socketFD(), 0);
    EXPECT_EQ(modeOf(f.path()), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(f.path()).absolutePath()), 0700u);
    EXPECT_TRUE(::fcntl(f.server->socketFD(), F_GETFD) & FD_CLOEXEC);
    f.server->stop();
    EXPECT_EQ(f.server->socketFD(), -1);
    EXPECT_FALSE(QFileInfo::exists(f.path()));
    f.server->stop();
}

TEST(ExecApprovalsSocketServer, PathLengthLimitAndStaleSockets)
{
    test::IsolatedEnvironment env;
    const QString base = env.root() + "/"_q;
    auto pathOfLength = [&](int length) { return base + QString(length - base.size(), QLatin1Char('p')); };
    for (int length : { 103, 104 }) {
        ExecApprovalsSocketServer::Options options;
        options.socketPath = pathOfLength(length);
        ExecApprovalsSocketServer server(options);
        server.start();
        EXPECT_EQ(server.isRunning(), length == 103) << length;
    }
    // A stale socket is replaced; a directory in its place is refused and left alone.
    ExecApprovalsSocketServer::Options options;
    options.socketPath = env.path("s.sock"_q);
    {
        // A socket file left behind by a process that died.
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(options.socketPath);
        std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
        ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(stale);
    }
    ExecApprovalsSocketServer replacing(options);
    replacing.start();
    EXPECT_TRUE(replacing.isRunning());
    QDir().mkpath(env.path("d.sock"_q));
    options.socketPath = env.path("d.sock"_q);
    ExecApprovalsSocketServer blocked(options);
    blocked.start();
    EXPECT_FALSE(blocked.isRunning());
    EXPECT_TRUE(QFileInfo(env.path("d.sock"_q)).isDir());
}

TEST(ExecApprovalsSocketServer, PromptRequestsNeedTheToken)
{
    Fixture f;
    f.presenter.answer = ExecApprovalDecision::allowAlways;
    Client good(f.path(),
        R"({"type":"request","token":"secret-token","id":"r1","request":{"command":"ls"}})"
        "\n"_q);
    const QJsonObject reply = parse(good.wait());
    EXPECT_EQ(reply.value("type"_q).toString(), QStringLiteral("decision"));
    EXPECT_EQ(reply.value("id"_q).toString(), QStringLiteral("r1"));
    EXPECT_EQ(reply.value("decision"_q).toString(), QStringLiteral("allow-always"));
    ASSERT_EQ(f.presenter.seen.size(), 1);

    for (const char *token : { "secret-tokeN", "secret-token ", "" }) {
        Client bad(f.path(),
            QByteArray(R"({"type":"request","token":")") + token + R"(","id":"r2","request":{"command":"ls"}})" + "\n");
        EXPECT_EQ(parse(bad.wait()).value("decision"_q).toString(), QStringLiteral("deny"));
    }
    EXPECT_EQ(f.presenter.seen.size(), 1);
}

// Every line gets an answer, also one that cannot be read at all: too long, not UTF-8, not
// JSON, no message of a known type. It comes in the form the line's type calls for when that
// can be told ("request": a "deny" decision; "exec": an "INVALID_REQUEST" result), else as an
// "error" record that either kind of peer reads as a refusal; no dialog is shown for any.
TEST(ExecApprovalsSocketServer, EveryLineIsAnsweredAndServingGoesOn)
{
    Fixture f;
    const QByteArray longLine = R"({"type":"request","token":"secret-token","id":"long","request":{"command":")"
        + QByteArray(ExecApprovalsSocketServer::maxLineBytes, 'x') + R"("}})" + "\n";
    const struct
    {
        QByteArray line;
        bool shutdown;
        const char *type; // of the reply
        const char *reason; // in the reply's error or decision
        const char *id; // empty: a fresh one
    } lines[] = {
        { "\n", false, "error", "json", "" },
        { "not json\n", false, "error", "json", "" },
        { "[1,2]\n", false, "error", "json", "" },
        { "{\"type\":7,\"id\":\"t\"}\n", false, "error", "type", "t" },
        { "{\"type\":\"other\",\"id\":\"o\"}\n", false, "error", "type", "o" },
        { "\xff\xfe\n", false, "error", "utf8", "" },
        { R"({"type":"request","token":"secret-token","id":"bad-utf8","request":{"command":"l)"
          "\xc3\x28"
          R"(s"}})"
          "\n",
            false, "decision", "UTF-8", "bad-utf8" },
        { R"({"type":"exec","id":"bad-utf8-exec","nonce":"n","ts":1,"hmac":"h","requestJson":"{\u0022x\u0022:\u0022)"
          "\xed\xa0\x80"
          R"(\u0022}"})"
          "\n",
            false, "exec-res", "utf8", "bad-utf8-exec" },
        { QByteArray(300000, 'x'), true, "error", "too-long", "" },
        { longLine, false, "error", "too-long", "" },
    };
    for (const auto &l : lines) {
        SCOPED_TRACE(l.line.left(80).toStdString());
        const QByteArray reply = Client(f.path(), l.line, l.shutdown).wait();
        EXPECT_EQ(reply.count('\n'), 1);
        const QJsonObject record = parse(reply);
        EXPECT_EQ(record.value("type"_q).toString(), QString::fromUtf8(l.type));
        if (*l.id) {
            EXPECT_EQ(record.value("id"_q).toString(), QString::fromUtf8(l.id));
        } else {
            EXPECT_EQ(record.value("id"_q).toString().size(), 36);
        }
        const QString reason = record.value("type"_q).toString() == "decision"_q
            ? record.value("reason"_q).toString()
            : record.value("error"_q).toObject().value("reason"_q).toString();
        EXPECT_TRUE(reason.contains(QString::fromUtf8(l.reason))) << reason.toStdString();
        if (record.value("type"_q).toString() != "exec-res"_q) {
            EXPECT_EQ(record.value("decision"_q).toString(), QStringLiteral("deny"));
        }
        if (record.value("type"_q).toString() != "decision"_q) {
            EXPECT_FALSE(record.value("ok"_q).toBool(true));
            EXPECT_EQ(record.value("error"_q).toObject().value("code"_q).toString(), QStringLiteral("INVALID_REQUEST"));
        }
    }
    EXPECT_TRUE(f.presenter.seen.isEmpty());
    // A line of exactly the limit is read whole (and refused here only for what it says).
    const QByteArray atLimit = QByteArray(ExecApprovalsSocketServer::maxLineBytes, ' ') + "\n";
    EXPECT_EQ(parse(Client(f.path(), atLimit).wait()).value("error"_q).toObject().value("reason"_q).toString(),
        QStringLiteral("json"));
    // A peer that sends nothing asked nothing.
    EXPECT_TRUE(Client(f.path(), QByteArray(), true).wait().isEmpty());
    // A line without its terminator is served once the peer shuts its side down; bytes after
    // the first line feed are ignored.
    Client unterminated(
        f.path(), R"({"type":"request","token":"secret-token","id":"u","request":{"command":"ls"}})", true);
    EXPECT_EQ(parse(unterminated.wait()).value("id"_q).toString(), QStringLiteral("u"));
    Client two(f.path(),
        R"({"type":"request","token":"x","id":"a","request":{"command":"ls"}})"
        "\n{\"type\":\"request\"}\n"_q);
    const QByteArray reply = two.wait();
    EXPECT_EQ(reply.count('\n'), 1);
    EXPECT_EQ(f.server->activeConnections(), 0);
}

// A "request" or an "exec" message that cannot be read is refused at once, with the reason and
// its id when it has one, never left without an answer; no dialog is shown for it.
TEST(ExecApprovalsSocketServer, UnreadableRequestsAreRefusedAtOnce)
{
    Fixture f;
    const struct
    {
        const char *line;
        const char *id; // empty: a fresh one
        const char *reason;
    } requests[] = {
        { R"({"type":"request","id":"x"})", "x", "\"token\" must be a string" },
        { R"({"type":"request","token":"secret-token","id":"no-request"})", "no-request", "\"request\"" },
        { R"({"type":"request","token":"secret-token","id":"env","request":{"command":"ls","env":{"A":1}}})", "env",
            "\"request.env\"" },
        { R"({"type":"request","token":"secret-token","id":"list","request":{"command":"ls","env":["A=1"]}})", "list",
            "\"request.env\"" },
        { R"({"type":"request","token":"secret-token","id":7,"request":{"command":"ls"}})", "", "\"id\"" },
        { R"({"type":"request","token":"secret-token","id":"cwd","request":{"command":"ls","cwd":5}})", "cwd",
            "\"request.cwd\" must be a string" },
        { R"({"type":"request","token":"secret-token","id":"cmd","request":{"cwd":"/"}})", "cmd",
            "\"request.command\" must be a string" },
        { R"({"type":"request","token":"secret-token","id":"twice","request":{"command":"ls","env":{"A":"1"," A":"2"}}})",
            "twice", "\"A\" twice" },
    };
    for (const auto &r : requests) {
        SCOPED_TRACE(r.line);
        const QJsonObject reply = parse(Client(f.path(), QByteArray(r.line) + "\n").wait());
        EXPECT_EQ(reply.value("type"_q).toString(), QStringLiteral("decision"));
        EXPECT_EQ(reply.value("decision"_q).toString(), QStringLiteral("deny"));
        if (*r.id)
            EXPECT_EQ(reply.value("id"_q).toString(), QString::fromUtf8(r.id));
        else
            EXPECT_EQ(reply.value("id"_q).toString().size(), 36);
        EXPECT_TRUE(reply.value("reason"_q).toString().contains(QString::fromUtf8(r.reason)))
            << reply.value("reason"_q).toString().toStdString();
    }
    EXPECT_TRUE(f.presenter.seen.isEmpty());

    const struct
    {
        const char *line;
        const char *id;
    } execs[] = {
        { R"({"type":"exec","id":"x","ts":"1"})", "x" },
        { R"({"type":"exec","id":"e2","nonce":"n","ts":1.5,"hmac":"h","requestJson":"{}"})", "e2" },
        { R"({"type":"exec","nonce":"n","ts":1,"hmac":"h","requestJson":"{}"})", "" },
    };
    for (const auto &e : execs) {
        SCOPED_TRACE(e.line);
        const QJsonObject reply = parse(Client(f.path(), QByteArray(e.line) + "\n").wait());
        EXPECT_EQ(reply.value("type"_q).toString(), QStringLiteral("exec-res"));
        EXPECT_FALSE(reply.value("ok"_q).toBool(true));
        EXPECT_FALSE(reply.contains("payload"_q));
        const QJsonObject error = reply.value("error"_q).toObject();
        EXPECT_EQ(error.value("code"_q).toString(), QStringLiteral("INVALID_REQUEST"));
        EXPECT_EQ(error.value("reason"_q).toString(), QStringLiteral("json"));
        EXPECT_TRUE(error.value("message"_q).toString().startsWith(QStringLiteral("invalid request: \"")));
        if (*e.id)
            EXPECT_EQ(reply.value("id"_q).toString(), QString::fromUtf8(e.id));
        else
            EXPECT_EQ(reply.value("id"_q).toString().size(), 36);
    }
    // A signed run request whose payload holds a field of the wrong kind is refused naming it.
    const struct
    {
        const char *requestJson;
        const char *message;
    } payloads[] = {
        { R"({"command":["ls"],"timeoutMs":"5"})", "invalid payload: \"timeoutMs\" must be an integer" },
        { R"({"command":"ls"})", "invalid payload: \"command\" must be an array of strings" },
        { R"({"command":["ls"],"env":{"A":1}})", "invalid payload: \"env\" must be an object of strings" },
        { R"({"command":["ls"],"approvalDecision":"yes"})", "invalid payload: \"approvalDecision\" must be" },
        { R"({"command":["ls"],"cwd":)", "invalid payload: " },
    };
    int nonce = 0;
    for (const auto &p : payloads) {
        SCOPED_TRACE(p.requestJson);
        ExecHostSocketRequest message;
        message.type = QStringLiteral("exec");
        message.id = QStringLiteral("p");
        message.nonce = QStringLiteral("payload-%1").arg(++nonce);
        message.ts = f.now;
        message.requestJson = QString::fromUtf8(p.requestJson);
        message.hmac = ExecApprovalsSocketServer::hmacHex(f.token, message.nonce, message.ts, message.requestJson);
        const QJsonObject reply = parse(Client(f.path(), ExecJsonLine::encode(message.toJson())).wait());
        EXPECT_EQ(reply.value("id"_q).toString(), QStringLiteral("p"));
        const QJsonObject error = reply.value("error"_q).toObject();
        EXPECT_EQ(error.value("reason"_q).toString(), QStringLiteral("json"));
        EXPECT_TRUE(error.value("message"_q).toString().startsWith(QString::fromUtf8(p.message)))
            << error.value("message"_q).toString().toStdString();
        EXPECT_GT(error.value("message"_q).toString().size(), QStringLiteral("invalid payload: ").size());
    }
    // Keys nobody listed are ignored: read and asked about.
    f.presenter.answer = ExecApprovalDecision::allowOnce;
    const QJsonObject read = parse(Client(f.path(),
        R"({"type":"request","token":"secret-token","id":"r","v":2,"request":{"command":"ls","future":{}}})"
        "\n"_q)
                                       .wait());
    EXPECT_EQ(read.value("decision"_q).toString(), QStringLiteral("allow-once"));
    EXPECT_FALSE(read.contains("reason"_q));
    EXPECT_EQ(f.presenter.seen.size(), 1);
    EXPECT_EQ(f.server->activeConnections(), 0);
}

// A raw control byte inside a JSON string makes the line something other than JSON: refused as
// such, and no dialog. The same text with the byte escaped is answered.
TEST(ExecApprovalsSocketServer, StringsWithRawControlBytesAreNotJson)
{
    Fixture f;
    const auto refusedAsNoJson = [](const QByteArray &reply) {
        const QJsonObject record = parse(reply);
        return record.value("type"_q).toString() == "error"_q
            && record.value("error"_q).toObject().value("reason"_q).toString() == "json"_q;
    };
    for (const char *raw : { "\t", "\x01", "\x1f", "\r" }) {
        SCOPED_TRACE(int(raw[0]));
        const QByteArray line = QByteArray(R"({"type":"request","token":"secret-token","id":"a)") + raw
            + R"(b","request":{"command":"ls"}})" + "\n";
        EXPECT_TRUE(refusedAsNoJson(Client(f.path(), line, true).wait()));
        const QByteArray inCommand
            = QByteArray(R"({"type":"request","token":"secret-token","id":"c","request":{"command":"l)") + raw
            + R"(s"}})" + "\n";
        EXPECT_TRUE(refusedAsNoJson(Client(f.path(), inCommand, true).wait()));
    }
    EXPECT_TRUE(f.presenter.seen.isEmpty());
    const QJsonObject escaped = parse(Client(f.path(),
        R"({"type":"request","token":"secret-token","id":"a\tb","request":{"command":"ls"}})"
        "\n"_q)
                                          .wait());
    EXPECT_EQ(escaped.value("id"_q).toString(), QStringLiteral("a\tb"));
    EXPECT_EQ(f.presenter.seen.size(), 1);
}

TEST(ExecApprovalsSocketServer, SignedExecChecksTimeSignatureAndReplay)
{
    Fixture f;
    allowEverything();
    const ExecHostRequest request = command({ "printf"_q, "hello"_q });
    auto send = [&](const QByteArray &line) { return parse(Client(f.path(), line).wait()); };

    const QJsonObject ran = send(f.execLine(request, f.now - 10000, "a"_q));
    EXPECT_EQ(ran.value("type"_q).toString(), QStringLiteral("exec-res"));
    EXPECT_EQ(ran.value("id"_q).toString(), QStringLiteral("e1"));
    EXPECT_TRUE(ran.value("ok"_q).toBool());
    EXPECT_EQ(ran.value("payload"_q).toObject().value("stdout"_q).toString(), QStringLiteral("hello"));

    auto errorOf = [](const QJsonObject &reply) { return reply.value("error"_q).toObject(); };
    EXPECT_EQ(
        errorOf(send(f.execLine(request, f.now - 10001, "b"_q))).value("reason"_q).toString(), QStringLiteral("ttl"));
    EXPECT_EQ(errorOf(send(f.execLine(request, f.now + 10001, "b"_q))).value("message"_q).toString(),
        QStringLiteral("expired request"));
    EXPECT_EQ(
        errorOf(send(f.execLine(request, std::numeric_limits<qint64>::min() + 1, "b"_q))).value("reason"_q).toString(),
        "ttl"_q);
    const QString upper = ExecApprovalsSocketServer::hmacHex(
        f.token, "c"_q, f.now, QString::fromUtf8(QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact)))
                              .toUpper();
    const QJsonObject badAuth = errorOf(send(f.execLine(request, f.now, "c"_q, upper)));
    EXPECT_EQ(badAuth.value("message"_q).toString(), QStringLiteral("invalid auth"));
    EXPECT_EQ(badAuth.value("reason"_q).toString(), QStringLiteral("hmac"));
    const QJsonObject replay = errorOf(send(f.execLine(request, f.now, "a"_q)));
    EXPECT_EQ(replay.value("message"_q).toString(), QStringLiteral("replayed request"));
    EXPECT_EQ(replay.value("reason"_q).toString(), QStringLiteral("replay"));

    ExecHostSocketRequest message;
    message.type = QStringLiteral("exec");
    message.id = QStringLiteral("j");
    message.nonce = QStringLiteral("j");
    message.ts = f.now;
    message.requestJson = QStringLiteral(R"({"command":"ls"})");
    message.hmac = ExecApprovalsSocketServer::hmacHex(f.token, message.nonce, message.ts, message.requestJson);
    const QJsonObject badPayload = send(ExecJsonLine::encode(message.toJson()));
    EXPECT_FALSE(badPayload.value("ok"_q).toBool());
    EXPECT_FALSE(badPayload.contains("payload"_q));
    EXPECT_EQ(errorOf(badPayload).value("reason"_q).toString(), QStringLiteral("json"));
}

// The time stamp is a 64-bit integer on the wire: its extremes, written as the peer writes
// them, are answered as out of the window rather than dropped as undecodable.
TEST(ExecApprovalsSocketServer, ExtremeTimeStampsAreAnsweredAsExpired)
{
    Fixture f;
    allowEverything();
    for (const char *ts : { "9223372036854775807", "-9223372036854775808", "9223372036854775806" }) {
        SCOPED_TRACE(ts);
        const QByteArray line = QByteArray(R"({"type":"exec","id":"x1","nonce":"n","ts":)") + ts
            + QByteArray(R"(,"hmac":"00","requestJson":"{\"command\":[\"ls\"]}"})"
                         "\n");
        const QJsonObject reply = parse(Client(f.path(), line).wait());
        EXPECT_EQ(reply.value("type"_q).toString(), QStringLiteral("exec-res"));
        EXPECT_EQ(reply.value("id"_q).toString(), QStringLiteral("x1"));
        EXPECT_FALSE(reply.value("ok"_q).toBool());
        EXPECT_EQ(reply.value("error"_q).toObject().value("message"_q).toString(), QStringLiteral("expired request"));
        EXPECT_EQ(reply.value("error"_q).toObject().value("reason"_q).toString(), QStringLiteral("ttl"));
    }
    // Past the 64-bit range it is no integer at all: refused unread, as an invalid request.
    const QByteArray beyond(
        R"({"type":"exec","id":"x2","nonce":"n","ts":9223372036854775808,"hmac":"00","requestJson":"{}"})"
        "\n");
    const QJsonObject refused = parse(Client(f.path(), beyond).wait());
    EXPECT_EQ(refused.value("id"_q).toString(), QStringLiteral("x2"));
    EXPECT_FALSE(refused.value("ok"_q).toBool(true));
    EXPECT_EQ(refused.value("error"_q).toObject().value("reason"_q).toString(), QStringLiteral("json"));

    // What this side writes keeps every digit too.
    ExecHostSocketRequest message;
    message.type = QStringLiteral("exec");
    message.id = QStringLiteral("r");
    message.nonce = QStringLiteral("r");
    message.ts = std::numeric_limits<qint64>::max();
    message.hmac = QStringLiteral("00");
    message.requestJson = QStringLiteral("{}");
    EXPECT_TRUE(ExecJsonLine::encode(message.toJson()).contains(QByteArray(":9223372036854775807,")));
    const auto decoded
        = ExecHostSocketRequest::fromJson(*protocol::Json::parse(ExecJsonLine::encode(message.toJson()).trimmed()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->ts, std::numeric_limits<qint64>::max());
}

} // namespace

namespace ExecApprovalsSocketServerTests {

using namespace exectest;

// A peer on the main thread: connecting never blocks, so the server (on the same thread) keeps
// taking peers off a full backlog while more arrive.
int connectWhileServing(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    // A full backlog answers "try again": the event loop lets the server take some first.
    const bool connected = test::waitUntil([&] {
        return ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 || errno == EISCONN;
    });
    if (!connected) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Still open on the server's side, with nothing sent back.
bool hanging(int fd)
{
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// What the server sends before it closes, read while its event loop runs.
QByteArray replyWhileServing(int fd)
{
    QByteArray reply;
    const bool closed = test::waitUntil([&] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n > 0)
                reply.append(buffer, n);
            else
                return n == 0;
        }
    });
    EXPECT_TRUE(closed);
    return reply;
}

// Peers that take places the way a careless or hostile local program does: each connects and
// then sends nothing, or the start of a request a byte at a time, never a line feed.
struct SlowPeers
{
    QList<int> fds;
    QTimer tick;
    qsizetype sent = 0;

    SlowPeers(const QString &path, int count, bool trickling)
    {
        for (int i = 0; i < count; ++i)
            fds.append(connectWhileServing(path));
        if (!trickling)
            return;
        static const QByteArray start = R"({"type":"request","token":"secret-token","id":"slow","request":)";
        QObject::connect(&tick, &QTimer::timeout, &tick, [this] {
            for (int fd : std::as_const(fds))
                ::send(fd, start.constData() + sent % start.size(), 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            ++sent;
        });
        tick.start(1);
    }
    ~SlowPeers()
    {
        for (int fd : std::as_const(fds))
            ::close(fd);
    }
    bool allConnected() const
    {
        return std::all_of(fds.begin(), fds.end(), [](int fd) { return fd >= 0; });
    }
    int hangingCount() const { return int(std::count_if(fds.begin(), fds.end(), hanging)); }
};

const QByteArray deniedLine = R"({"type":"request","token":"x","id":"q","request":{"command":"ls"}})"
                              "\n"_q;

} // namespace ExecApprovalsSocketServerTests

namespace {

using namespace ExecApprovalsSocketServerTests;

TEST(ExecApprovalsSocketServer, AnIdlePeerIsCutOffAtItsDeadline)
{
    Fixture f([](ExecApprovalsSocketServer::Options &o) { o.readTimeout = std::chrono::milliseconds(50); });
    const int idle = connectWhileServing(f.path());
    ASSERT_GE(idle, 0);
    ASSERT_TRUE(test::waitUntil([&] { return f.server->activeConnections() == 1; }));
    EXPECT_TRUE(replyWhileServing(idle).isEmpty()); // closed without a reply
    EXPECT_EQ(f.server->activeConnections(), 0);
    ::close(idle);
}

// Forty-eight peers that connect and say nothing, and two that trickle a line, hold every place
// and fill the backlog; a real request beside them is answered at once while they hang, their
// deadline lying far beyond the test.
TEST(ExecApprovalsSocketServer, IdleAndTricklingPeersNeverHoldARequestBack)
{
    Fixture f([](ExecApprovalsSocketServer::Options &o) { o.readTimeout = std::chrono::minutes(10); });
    SlowPeers idle(f.path(), 48, false);
    SlowPeers trickling(f.path(), 2, true);
    ASSERT_TRUE(idle.allConnected() && trickling.allConnected());
    ASSERT_TRUE(test::waitUntil([&] { return f.server->activeConnections() == 32 && trickling.sent > 4; }));

    QElapsedTimer elapsed;
    elapsed.start();
    Client real(f.path(),
        R"({"type":"request","token":"secret-token","id":"real","request":{"command":"ls"}})"
        "\n"_q);
    EXPECT_EQ(parse(real.wait()).value("id"_q).toString(), QStringLiteral("real"));
    EXPECT_LT(elapsed.elapsed(), 5000);
    ASSERT_EQ(f.presenter.seen.size(), 1);

    // The newest peers still hang; the oldest idle ones made room, closed without a word.
    EXPECT_EQ(trickling.hangingCount(), 2);
    EXPECT_GT(idle.hangingCount(), 0);
    EXPECT_LT(idle.hangingCount(), 48);
    for (int fd : std::as_const(idle.fds)) {
        if (!hanging(fd)) {
            EXPECT_TRUE(replyWhileServing(fd).isEmpty());
        }
    }
}

// Only connections whose requests are being answered keep newcomers waiting: with the one place
// held by an open dialog, a peer waits in the backlog and is served once the dialog closes.
TEST(ExecApprovalsSocketServer, PlacesAnsweringRequestsAreBounded)
{
    auto dialog = AsyncPromise<ExecApprovalDecision>::create();
    int prompts = 0;
    Fixture f([&](ExecApprovalsSocketServer::Options &o) {
        o.maxConnections = 1;
        o.onPrompt = [&prompts, dialog](ExecApprovalPromptRequest) {
            ++prompts;
            return dialog->wait();
        };
    });
    Client held(f.path(),
        R"({"type":"request","token":"secret-token","id":"held","request":{"command":"ls"}})"
        "\n"_q);
    ASSERT_TRUE(test::waitUntil([&] { return prompts == 1; }));

    const int queued = connectWhileServing(f.path());
    ASSERT_GE(queued, 0);
    ASSERT_EQ(::send(queued, deniedLine.constData(), size_t(deniedLine.size()), MSG_NOSIGNAL), deniedLine.size());
    test::runPastArmedTimers({ f.server.get() });
    EXPECT_EQ(f.server->activeConnections(), 1);
    EXPECT_TRUE(hanging(queued));

    dialog->resolve(ExecApprovalDecision::allowOnce);
    EXPECT_EQ(parse(held.wait()).value("decision"_q).toString(), QStringLiteral("allow-once"));
    EXPECT_EQ(parse(replyWhileServing(queued)).value("id"_q).toString(), QStringLiteral("q"));
    ::close(queued);
}

TEST(ExecApprovalsSocketServer, PeersOfAnotherUserAreRefusedUnread)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    Fixture f;
    // Let the other user reach the socket at all; the server must still refuse it.
    ::chmod(QFile::encodeName(f.env.root()).constData(), 0711);
    ::chmod(QFile::encodeName(QFileInfo(f.path()).absolutePath()).constData(), 0711);
    ::chmod(QFile::encodeName(f.path()).constData(), 0666);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const QByteArray path = QFile::encodeName(f.path());
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = connectTo(QString::fromLocal8Bit(path));
        if (fd < 0)
            ::_exit(4);
        const QByteArray line = R"({"type":"request","token":"secret-token","id":"mine","request":{"command":"ls"}})"
                                "\n"_q;
        ::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL);
        const QByteArray reply = readToEnd(fd);
        ::write(pipeFds[1], reply.constData(), size_t(reply.size()));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    int status = 0;
    ASSERT_TRUE(test::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 15000));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    QByteArray reply;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0;)
        reply.append(buffer, n);
    ::close(pipeFds[0]);
    const QJsonObject decision = parse(reply);
    EXPECT_EQ(decision.value("decision"_q).toString(), QStringLiteral("deny"));
    EXPECT_NE(decision.value("id"_q).toString(), QStringLiteral("mine"));
    EXPECT_EQ(decision.value("id"_q).toString().size(), 36);
    EXPECT_TRUE(f.presenter.seen.isEmpty());
}

TEST(ExecApprovalsSocketPathGuard, RefusesWhatIsNotASocket)
{
    test::IsolatedEnvironment env;
    EXPECT_FALSE(ExecApprovalsSocketPathGuard::removeExistingSocket(env.path("none"_q)));
    QFile regular(env.path("file"_q));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.close();
    const auto other = ExecApprovalsSocketPathGuard::removeExistingSocket(env.path("file"_q));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->description(), "socket path invalid (other) at "_q + env.path("file"_q));
    EXPECT_TRUE(QFile::exists(env.path("file"_q)));
    QFile::link(env.path("file"_q), env.path("link"_q));
    EXPECT_EQ(ExecApprovalsSocketPathGuard::removeExistingSocket(env.path("link"_q))->pathKind,
        ExecApprovalsSocketPathKind::symlink);
    QDir().mkpath(env.path("real"_q));
    QFile::link(env.path("real"_q), env.path("linkdir"_q));
    const auto parent = ExecApprovalsSocketPathGuard::hardenParentDirectory(env.path("linkdir/x.sock"_q));
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->description(), "socket parent path invalid (symlink) at "_q + env.path("linkdir"_q));
    EXPECT_TRUE(ExecApprovalsSocketPathGuard::hardenParentDirectory(env.path("file/x.sock"_q)));
    QDir().mkpath(env.path("open"_q));
    ::chmod(QFile::encodeName(env.path("open"_q)).constData(), 0755);
    EXPECT_FALSE(ExecApprovalsSocketPathGuard::hardenParentDirectory(env.path("open/x.sock"_q)));
    EXPECT_EQ(modeOf(env.path("open"_q)), 0700u);
    EXPECT_FALSE(ExecApprovalsSocketPathGuard::hardenParentDirectory(env.path("new/deeper/x.sock"_q)));
    EXPECT_EQ(modeOf(env.path("new/deeper"_q)), 0700u);
}

} // namespace
} // namespace vantrel
