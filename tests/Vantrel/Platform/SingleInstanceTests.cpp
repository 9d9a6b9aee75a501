#include "Vantrel/Platform/SingleInstance.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>

#include <memory>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::test::waitUntil;

TEST(SingleInstance, SecondStartForwardsItsArguments)
{
    vantrel::test::IsolatedEnvironment env;
    const QString state = env.path(QStringLiteral("state"));
    const QString path = env.path(QStringLiteral("instance.sock"));
    SingleInstance first(state, path);
    ASSERT_EQ(first.start({ QStringLiteral("Vantrel") }), SingleInstance::Outcome::primary);
    EXPECT_EQ(
        QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
        QFile::Permissions());
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);

    SingleInstance second(state);
    const QStringList arguments
        = { QStringLiteral("Vantrel"), QStringLiteral("vantrel://agent?message=h%C3%A9"), QStringLiteral("--chat") };
    EXPECT_EQ(second.start(arguments), SingleInstance::Outcome::forwarded);
    ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }));
    EXPECT_EQ(received.at(0).at(0).toStringList(), arguments);
}

TEST(SingleInstance, AStaleSocketFileIsReplacedAndGarbageIsDropped)
{
    vantrel::test::IsolatedEnvironment env;
    const QString path = env.path(QStringLiteral("stale.sock"));
    {
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance instance(env.path(QStringLiteral("state")), path);
    ASSERT_EQ(instance.start({}), SingleInstance::Outcome::primary);
    QSignalSpy received(&instance, &SingleInstance::argumentsReceived);
    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write("{not json}\n");
    socket.flush();
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(received.count(), 0);
}

// The lock file says who runs and where it listens, for as long as it runs; the lock goes with
// the copy, and the next start takes it (the socket file of the copy that ended is no obstacle).
TEST(SingleInstance, TheLockFileNamesTheRunningCopyWhileItRuns)
{
    vantrel::test::IsolatedEnvironment env;
    const QString state = env.path(QStringLiteral("state"));
    auto first = std::make_unique<SingleInstance>(state);
    ASSERT_EQ(first->start({}), SingleInstance::Outcome::primary);
    const auto running = SingleInstance::readLockFile(state);
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(running->pid, qint64(::getpid()));
    EXPECT_EQ(running->socketPath, SingleInstance::defaultSocketPath(state));
    EXPECT_EQ(test::modeOf(SingleInstance::lockPath(state)), 0600);

    // Another runtime folder, or none: the start is judged by the state folder.
    qputenv("XDG_RUNTIME_DIR", env.path(QStringLiteral("elsewhere")).toUtf8());
    SingleInstance second(state);
    EXPECT_EQ(second.start({}), SingleInstance::Outcome::forwarded);
    ASSERT_TRUE(second.runningCopy().has_value());
    EXPECT_EQ(second.runningCopy()->pid, qint64(::getpid()));

    // Out of reach: the start ends naming the running copy.
    ASSERT_TRUE(QFile::remove(running->socketPath));
    SingleInstance third(state);
    EXPECT_EQ(third.start({}), SingleInstance::Outcome::running);
    ASSERT_TRUE(third.runningCopy().has_value());
    EXPECT_TRUE(SingleInstance::unreachableText(third.runningCopy()->pid, state)
                    .contains(QStringLiteral("(pid %1)").arg(::getpid())));

    first.reset();
    EXPECT_FALSE(SingleInstance::readLockFile(state).has_value());
    SingleInstance fourth(state);
    EXPECT_EQ(fourth.start({}), SingleInstance::Outcome::primary);
}

#ifdef VANTREL_APP_PATH
namespace SingleInstanceTests {

// Holds the copies at one gate until all of them wait there, then lets them go at once: the
// gate is a lock the test holds; each copy takes it (shared) before it starts the app.
class StartGate
{
public:
    explicit StartGate(const QString &path)
        : m_path(path)
        , m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        struct stat st
        {
        };
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) == 0 && ::fstat(m_fd, &st) == 0)
            m_inode = QByteArray::number(qulonglong(st.st_ino));
    }
    ~StartGate() { open(); }

    bool ready() const { return !m_inode.isEmpty(); }
    QString path() const { return m_path; }
    // The processes that wait for the gate, as the kernel's lock table lists them.
    int waiting() const
    {
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly))
            return -1;
        int count = 0;
        for (const QByteArray &line : locks.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.contains("->") && fields.size() > 6 && fields.at(6).endsWith(":" + m_inode))
                ++count;
        }
        return count;
    }
    void open()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    QString m_path;
    int m_fd = -1;
    QByteArray m_inode;
};

// The real app, started offscreen on the test's state folder, its runtime folder given (or none).
QProcess *startApp(std::vector<std::unique_ptr<QProcess>> &apps, const std::optional<QString> &runtimeFolder,
    const QString &command = QStringLiteral("exec \"$0\" --attach-only"), const QStringList &words = {})
{
    QProcess *app = apps.emplace_back(std::make_unique<QProcess>()).get();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (runtimeFolder)
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), *runtimeFolder);
    else
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    app->setProcessEnvironment(environment);
    app->start(QStringLiteral("/bin/sh"),
        QStringList { QStringLiteral("-c"), command, QStringLiteral(VANTREL_APP_PATH) } + words);
    return app;
}

bool ended(const QProcess *app)
{
    return app->state() == QProcess::NotRunning;
}

bool handedOver(const QProcess *app)
{
    return ended(app) && app->exitStatus() == QProcess::NormalExit && app->exitCode() == 0;
}

// Whether a copy listens in the folder: the single-instance socket of a copy that runs there.
bool listensIn(const QString &folder)
{
    return !QDir(folder).entryList({ QStringLiteral("vantrel*.sock") }, QDir::System).isEmpty();
}

QString privateFolder(const vantrel::test::IsolatedEnvironment &env, const QString &name)
{
    const QString path = env.path(name);
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The process's children, by pid.
QList<pid_t> childrenOf(qint64 pid)
{
    QList<pid_t> children;
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &word : file.readAll().simplified().split(' '))
            if (const int child = word.toInt(); child > 0)
                children << pid_t(child);
    }
    return children;
}

struct Apps
{
    std::vector<std::unique_ptr<QProcess>> all;
    ~Apps()
    {
        for (const auto &app : all) {
            if (!ended(app.get())) {
                // An app under strace first: strace leaves what it traces running when it ends.
                for (const pid_t child : childrenOf(app->processId()))
                    ::kill(child, SIGKILL);
                app->kill();
                app->waitForFinished(60000);
            }
        }
    }
};

} // namespace SingleInstanceTests

// A launcher clicked quickly, autostart beside a click: copies started at once on one state
// folder leave one running; the others hand it their arguments and end. At once: the copies
// wait at a gate and go together, and every connect they make returns late (strace holds it),
// so that each copy reaches the others while they are still deciding, whatever the timing.
TEST(SingleInstance, FiveCopiesStartedAtOnceLeaveOneRunning)
{
    using namespace SingleInstanceTests;
    vantrel::test::IsolatedEnvironment env;
    const QString runtime = privateFolder(env, QStringLiteral("run"));
    StartGate gate(env.path(QStringLiteral("gate")));
    ASSERT_TRUE(gate.ready());
    Apps apps;
    for (int i = 0; i < 5; ++i)
        startApp(apps.all, runtime,
            QStringLiteral("flock -s \"$1\" true && exec strace -f -qq --seccomp-bpf -o /dev/null -e trace=connect "
                           "-e inject=connect:delay_exit=2s \"$0\" --attach-only"),
            { gate.path() });
    ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 5; }, 120000)) << gate.waiting() << " of 5 at the gate";
    gate.open();
    const auto count = [&](bool (*what)(const QProcess *)) {
        return std::count_if(apps.all.begin(), apps.all.end(), [what](const auto &app) { return what(app.get()); });
    };
    const auto endedCount = [&] { return count(ended); };
    // Generous: five starts on a busy machine take seconds each.
    ASSERT_TRUE(waitUntil([&] { return endedCount() >= 4; }, 120000)) << endedCount() << " of 5 ended";
    ASSERT_TRUE(waitUntil([&] { return listensIn(runtime) || endedCount() == 5; }, 120000));
    EXPECT_EQ(endedCount(), 4);
    EXPECT_EQ(count(handedOver), 4);
}

// Another session of the same user (another runtime folder) or none (su, cron, an ssh login)
// finds the running copy through the state folder, and hands over to it; a copy out of reach is
// named, and the start ends without running beside it.
TEST(SingleInstance, StartsFromOtherRuntimeFoldersReachTheRunningCopy)
{
    using namespace SingleInstanceTests;
    vantrel::test::IsolatedEnvironment env;
    const QString runtime = privateFolder(env, QStringLiteral("run"));
    const QString otherRuntime = privateFolder(env, QStringLiteral("run-other"));
    const vantrel::test::PrivateTemporaryFolder temporary; // where a start without one would listen
    Apps apps;
    QProcess *first = startApp(apps.all, runtime);
    ASSERT_TRUE(waitUntil([&] { return listensIn(runtime) || ended(first); }, 120000));
    ASSERT_FALSE(ended(first));

    QProcess *second = startApp(apps.all, otherRuntime);
    ASSERT_TRUE(waitUntil([&] { return ended(second) || listensIn(otherRuntime); }, 120000));
    EXPECT_TRUE(handedOver(second)) << "the start from another runtime folder ran beside the first";

    QProcess *third = startApp(apps.all, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return ended(third) || listensIn(QDir::tempPath()); }, 120000));
    EXPECT_TRUE(handedOver(third)) << "the start without a runtime folder ran beside the first";

    // The first copy's socket out of reach (as from a runtime folder this start cannot see).
    for (const QString &name : QDir(runtime).entryList({ QStringLiteral("vantrel*.sock") }, QDir::System))
        ASSERT_TRUE(QFile::remove(QDir(runtime).filePath(name)));
    QProcess *fourth = startApp(apps.all, otherRuntime);
    ASSERT_TRUE(waitUntil([&] { return ended(fourth) || listensIn(otherRuntime); }, 120000));
    ASSERT_TRUE(ended(fourth)) << "the start ran beside the first";
    EXPECT_EQ(fourth->exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(fourth->readAllStandardError())
                    .contains(QStringLiteral("(pid %1)").arg(first->processId())));

    EXPECT_FALSE(ended(first));
    ASSERT_EQ(::kill(pid_t(first->processId()), SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return ended(first); }, 120000));
    EXPECT_EQ(first->exitCode(), 0);
}
#endif
