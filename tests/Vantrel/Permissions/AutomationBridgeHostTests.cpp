#include "Vantrel/Permissions/AutomationBridgeHostCoordinator.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelProtocol/Json.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

QByteArray frame(const QByteArray &payload)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), out.data());
    return out + payload;
}

int modeOf(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

bool isSymlink(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

QString linkText(const QString &path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof(buffer));
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, int(n)));
}

// A client of the bridge socket that reads whole frames.
class BridgeClient
{
public:
    explicit BridgeClient(const QString &path)
    {
        m_socket.connectToServer(path);
        connected = m_socket.waitForConnected(3000);
    }
    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // The next frame's JSON object; nothing when the peer closed first or nothing came.
    std::optional<protocol::AnyCodable> next()
    {
        const bool complete = waitUntil([this] {
            if (m_socket.bytesAvailable() >= 4) {
                char header[4];
                m_socket.peek(header, 4);
                return m_socket.bytesAvailable() >= 4 + qint64(qFromBigEndian<quint32>(header));
            }
            return m_socket.state() == QLocalSocket::UnconnectedState;
        });
        if (!complete || m_socket.bytesAvailable() < 4)
            return std::nullopt;
        char header[4];
        m_socket.read(header, 4);
        return protocol::Json::parse(m_socket.read(qFromBigEndian<quint32>(header)));
    }
    bool waitClosed()
    {
        return waitUntil([this] { return m_socket.state() == QLocalSocket::UnconnectedState; });
    }
    bool connected = false;

private:
    QLocalSocket m_socket;
};

QString text(const protocol::AnyCodable &object, const char *key, const char *inner = nullptr)
{
    const auto &o = object.asObject();
    const auto it = o.find(QString::fromUtf8(key));
    if (it == o.end())
        return {};
    if (!inner)
        return it->second.isString() ? it->second.asString() : QString();
    return text(it->second, inner);
}

class AutomationBridgeHostTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();

    AutomationBridgeHostCoordinator::Options options(AutomationBridgeSocketHost::Limits limits = {})
    {
        return { dir.filePath(QStringLiteral("data/Vantrel/bridge.sock")),
            { dir.filePath(QStringLiteral("data/vantrel-agent/bridge.sock")),
                dir.filePath(QStringLiteral("data/older/bridge.sock")) },
            defaults, limits };
    }
};

} // namespace

TEST_F(AutomationBridgeHostTest, ServesAPrivateSocketAndAnswersUnsupported)
{
    AutomationBridgeHostCoordinator coordinator(options());
    ASSERT_TRUE(runVoidTask(coordinator.startIfNeeded()));
    ASSERT_TRUE(coordinator.isRunning());
    EXPECT_EQ(modeOf(coordinator.socketPath()), 0600);
    EXPECT_EQ(modeOf(QFileInfo(coordinator.socketPath()).absolutePath()), 0700);

    BridgeClient client(coordinator.socketPath());
    ASSERT_TRUE(client.connected);
    client.send(frame(R"({"id":"r1","operation":"screenCapture"})"));
    const auto first = client.next();
    ASSERT_TRUE(first && first->isObject());
    EXPECT_EQ(text(*first, "id"), QStringLiteral("r1"));
    EXPECT_EQ(text(*first, "error", "code"), QStringLiteral("unsupported"));
    EXPECT_FALSE(first->asObject().at(QStringLiteral("ok")).asBool());
    // The connection stays open for the next request, which may come in pieces.
    const QByteArray second = frame(R"({"id":7})");
    client.send(second.left(3));
    client.send(second.mid(3));
    const auto answer = client.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->asObject().at(QStringLiteral("id")).asInteger(), 7);
    EXPECT_EQ(text(*answer, "error", "code"), QStringLiteral("unsupported"));
}

TEST_F(AutomationBridgeHostTest, BadInputIsAnsweredAndCutOff)
{
    struct Row
    {
        const char *name;
        QByteArray bytes;
        const char *code;
    };
    QByteArray oversized(4, Qt::Uninitialized);
    qToBigEndian<quint32>(4096, oversized.data());
    const std::vector<Row> rows = {
        { "oversized", oversized, "messageTooLarge" },
        { "not JSON", frame("{not json"), "invalidRequest" },
        { "not an object", frame("[1,2]"), "invalidRequest" },
        { "empty", QByteArray(4, '\0'), "invalidRequest" },
    };
    AutomationBridgeSocketHost::Limits limits;
    limits.maxMessageBytes = 1024;
    AutomationBridgeHostCoordinator coordinator(options(limits));
    ASSERT_TRUE(runVoidTask(coordinator.startIfNeeded()));
    for (const Row &row : rows) {
        BridgeClient client(coordinator.socketPath());
        ASSERT_TRUE(client.connected) << row.name;
        client.send(row.bytes);
        const auto answer = client.next();
        ASSERT_TRUE(answer) << row.name;
        EXPECT_EQ(text(*answer, "error", "code"), QString::fromUtf8(row.code)) << row.name;
        EXPECT_FALSE(text(*answer, "error", "message").isEmpty()) << row.name;
        EXPECT_TRUE(client.waitClosed()) << row.name;
    }
    // The host itself goes on serving.
    BridgeClient after(coordinator.socketPath());
    after.send(frame("{}"));
    const auto answer = after.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(text(*answer, "error", "code"), QStringLiteral("unsupported"));
}

TEST_F(AutomationBridgeHostTest, SilentOrUnfinishedPeersAreCutOff)
{
    AutomationBridgeSocketHost::Limits limits;
    limits.requestTimeoutMs = 50;
    AutomationBridgeHostCoordinator coordinator(options(limits));
    ASSERT_TRUE(runVoidTask(coordinator.startIfNeeded()));
    BridgeClient silent(coordinator.socketPath());
    BridgeClient unfinished(coordinator.socketPath());
    ASSERT_TRUE(silent.connected && unfinished.connected);
    unfinished.send(frame(R"({"id":1})").left(6));
    EXPECT_TRUE(silent.waitClosed());
    EXPECT_TRUE(unfinished.waitClosed());
    EXPECT_TRUE(waitUntil([&] { return coordinator.host()->connectionCount() == 0; }));
}

TEST_F(AutomationBridgeHostTest, StartAndStopAreIdempotent)
{
    AutomationBridgeHostCoordinator coordinator(options());
    ASSERT_TRUE(runVoidTask(coordinator.stop())); // stopped: nothing happens
    EXPECT_FALSE(coordinator.isRunning());
    ASSERT_TRUE(runVoidTask(coordinator.startIfNeeded()));
    AutomationBridgeSocketHost *first = coordinator.host();
    ASSERT_TRUE(runVoidTask(coordinator.startIfNeeded()));
    EXPECT_EQ(coordinator.host(), first);
    ASSERT_TRUE(runVoidTask(coordinator.stop()));
    ASSERT_TRUE(runVoidTask(coordinator.stop()));
    EXPECT_FALSE(coordinator.isRunning());
    EXPECT_FALSE(QFileInfo::exists(coordinator.socketPath()));
    // The legacy links stay after a stop.
    EXPECT_TRUE(isSymlink(options().legacySocketPaths.first()));
    ASSERT_TRUE(runVoidTask(coordinator.startIfNeeded()));
    EXPECT_TRUE(coordinator.isRunning());
    BridgeClient client(coordinator.socketPath());
    EXPECT_TRUE(client.connected);
}

TEST_F(AutomationBridgeHostTest, RefusesToStartOverForeignFilesAndOverlongPaths)
{
    auto opts = options();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(opts.socketPath).absolutePath()));
    QFile file(opts.socketPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    AutomationBridgeHostCoordinator coordinator(opts);
    ASSERT_TRUE(runVoidTask(coordinator.startIfNeeded()));
    EXPECT_FALSE(coordinator.isRunning());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));

    auto longOptions = options();
    longOptions.socketPath = dir.filePath(QString(AutomationBridgeSocketHost::maxSocketPathBytes(), QLatin1Char('x')));
    AutomationBridgeHostCoordinator tooLong(longOptions);
    ASSERT_TRUE(runVoidTask(tooLong.startIfNeeded()));
    EXPECT_FALSE(tooLong.isRunning());
}

TEST_F(AutomationBridgeHostTest, LegacyLinksPointAtTheSocketAndSparePlainFiles)
{
    AutomationBridgeHostCoordinator coordinator(options());
    const QString socket = coordinator.socketPath();

    // Missing folder: made 0700, then linked.
    const QString fresh = dir.filePath(QStringLiteral("legacy/fresh/bridge.sock"));
    coordinator.ensureLegacySocketSymlink(fresh);
    EXPECT_EQ(modeOf(QFileInfo(fresh).absolutePath()), 0700);
    EXPECT_TRUE(isSymlink(fresh));
    EXPECT_EQ(QDir::cleanPath(linkText(fresh)), QDir::cleanPath(socket));

    // A relative link that already reaches the socket is left as it is.
    const QString relative = dir.filePath(QStringLiteral("legacy/rel/bridge.sock"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(relative).absolutePath()));
    const QString relText = QStringLiteral("../../data/Vantrel/bridge.sock");
    ASSERT_EQ(::symlink(relText.toUtf8().constData(), QFile::encodeName(relative).constData()), 0);
    coordinator.ensureLegacySocketSymlink(relative);
    EXPECT_EQ(linkText(relative), relText);

    // A link elsewhere is replaced.
    const QString elsewhere = dir.filePath(QStringLiteral("legacy/other/bridge.sock"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(elsewhere).absolutePath()));
    ASSERT_EQ(::symlink("/tmp/somewhere-else.sock", QFile::encodeName(elsewhere).constData()), 0);
    coordinator.ensureLegacySocketSymlink(elsewhere);
    EXPECT_EQ(QDir::cleanPath(linkText(elsewhere)), QDir::cleanPath(socket));

    // A stale socket is replaced.
    const QString stale = dir.filePath(QStringLiteral("legacy/stale/bridge.sock"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(stale).absolutePath()));
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(stale);
        ASSERT_LT(size_t(native.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    coordinator.ensureLegacySocketSymlink(stale);
    EXPECT_TRUE(isSymlink(stale));

    // A regular file or a folder is left alone.
    const QString plain = dir.filePath(QStringLiteral("legacy/plain/bridge.sock"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(plain).absolutePath()));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
    file.close();
    coordinator.ensureLegacySocketSymlink(plain);
    EXPECT_FALSE(isSymlink(plain));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("data"));
    const QString folder = dir.filePath(QStringLiteral("legacy/folder/bridge.sock"));
    ASSERT_TRUE(QDir().mkpath(folder));
    coordinator.ensureLegacySocketSymlink(folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(isSymlink(folder));

    // Starting refreshes the configured legacy paths.
    ASSERT_TRUE(runVoidTask(coordinator.startIfNeeded()));
    for (const QString &legacy : options().legacySocketPaths) {
        EXPECT_TRUE(isSymlink(legacy)) << legacy.toStdString();
        EXPECT_EQ(modeOf(QFileInfo(legacy).absolutePath()), 0700);
    }
}

TEST_F(AutomationBridgeHostTest, AllowedIdentityIsASettingWithTheBuiltInDefault)
{
    AutomationBridgeHostCoordinator coordinator(options());
    EXPECT_EQ(coordinator.allowedTeamIDs(), QSet<QString> { AutomationBridgeHostCoordinator::defaultAllowedTeamID });
    EXPECT_EQ(AutomationBridgeHostCoordinator::defaultAllowedTeamID.size(), 10);
    defaults->setString(AutomationBridgeHostCoordinator::allowedTeamIDKey, QStringLiteral("ABCDE12345"));
    EXPECT_EQ(coordinator.allowedTeamIDs(), QSet<QString> { QStringLiteral("ABCDE12345") });
    ASSERT_TRUE(runVoidTask(coordinator.startIfNeeded()));
    EXPECT_EQ(coordinator.host()->allowedTeamIDs(), QSet<QString> { QStringLiteral("ABCDE12345") });
}

// The kernel's word on the peer decides: a process of another user gets no answer, even when
// the file modes would let it connect.
TEST_F(AutomationBridgeHostTest, PeersOfAnotherUserAreRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    AutomationBridgeHostCoordinator coordinator(options());
    ASSERT_TRUE(runVoidTask(coordinator.startIfNeeded()));
    const QByteArray path = QFile::encodeName(coordinator.socketPath());
    // Open the way for the other user so that only the peer check stands in between.
    ::chmod(path.constData(), 0777);
    ::chmod(QFile::encodeName(QFileInfo(coordinator.socketPath()).absolutePath()).constData(), 0755);
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("data"))).constData(), 0755);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QByteArray request = frame(R"({"id":"x"})");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls here. Exit codes: 0 refused, 1 answered, 2 set-up failed.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
            ::_exit(2);
        // The host may close the connection before the request is written: that is a refusal
        // too, not a reason to die of SIGPIPE.
        (void)!::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        char byte;
        const ssize_t n = ::read(fd, &byte, 1);
        ::_exit(n > 0 ? 1 : 0);
    }
    int status = -1;
    // The host must run its event loop while the child waits for an answer.
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 5000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
