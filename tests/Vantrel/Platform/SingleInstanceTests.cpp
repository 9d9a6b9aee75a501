#include "Vantrel/Platform/DirectoryLock.h"
#include "Vantrel/Platform/SingleInstance.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::test::waitUntil;

namespace SingleInstanceTests {

// The running copy on a thread of its own, with its own event loop: it answers a later start
// made on this thread, which blocks while it hands over.
class PrimaryOnThread
{
public:
    explicit PrimaryOnThread(const QString &state, const QString &socket = {}, bool fileLocks = true)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                m_instance = new SingleInstance(state, socket);
                m_instance->setFileLocks(fileLocks);
                m_outcome = m_instance->start({ QStringLiteral("Vantrel") });
                QObject::connect(
                    m_instance, &SingleInstance::argumentsReceived, &m_context, [this](const QStringList &arguments) {
                        const std::lock_guard lock(m_mutex);
                        m_received.append(arguments);
                    });
            },
            Qt::BlockingQueuedConnection);
    }
    ~PrimaryOnThread() { stop(); }
    void stop()
    {
        if (!m_thread.isRunning())
            return;
        QMetaObject::invokeMethod(
            &m_context, [this] { delete m_instance; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    SingleInstance::Outcome outcome() const { return m_outcome; }
    QList<QStringList> received() const
    {
        const std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    QThread m_thread;
    QObject m_context;
    SingleInstance *m_instance = nullptr;
    SingleInstance::Outcome m_outcome = SingleInstance::Outcome::failed;
    mutable std::mutex m_mutex;
    QList<QStringList> m_received;
};

// A stand-in for the running copy: it holds the state folder's lock, and on a thread of its own
// listens where the lock file says, from `listenAfterMs` on, and answers each message as told.
class StandInCopy
{
public:
    StandInCopy(const QString &state, const QString &socket, int listenAfterMs, bool answers)
    {
        QDir().mkpath(state);
        m_fd = ::open(
            QFile::encodeName(SingleInstance::lockPath(state)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
            return;
        const QByteArray content = QByteArray::number(qint64(::getpid())) + '\n' + QFile::encodeName(socket) + '\n';
        m_locked = ::write(m_fd, content.constData(), size_t(content.size())) == content.size();
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(&m_context, [this, socket, listenAfterMs, answers] {
            m_server = new QLocalServer(&m_context);
            QTimer::singleShot(listenAfterMs, &m_context, [this, socket, answers] {
                QLocalServer::removeServer(socket);
                m_server->listen(socket);
                QObject::connect(m_server, &QLocalServer::newConnection, &m_context, [this, answers] {
                    while (QLocalSocket *peer = m_server->nextPendingConnection()) {
                        QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer, answers] {
                            if (!peer->canReadLine())
                                return;
                            {
                                const std::lock_guard lock(m_mutex);
                                m_messages.append(peer->readLine());
                            }
                            if (answers)
                                peer->write("ok\n");
                        });
                    }
                });
            });
        });
    }
    ~StandInCopy()
    {
        if (m_thread.isRunning()) {
            QMetaObject::invokeMethod(
                &m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
            m_thread.quit();
            m_thread.wait();
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool locked() const { return m_locked; }
    QList<QByteArray> messages() const
    {
        const std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    int m_fd = -1;
    bool m_locked = false;
    QThread m_thread;
    QObject m_context;
    QLocalServer *m_server = nullptr;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_messages;
};

} // namespace SingleInstanceTests

TEST(SingleInstance, SecondStartForwardsItsArguments)
{
    vantrel::test::IsolatedEnvironment env;
    const QString state = env.path(QStringLiteral("state"));
    const QString path = env.path(QStringLiteral("instance.sock"));
    for (const bool fileLocks : { true, false }) {
        SCOPED_TRACE(fileLocks ? "file locks" : "a lock folder");
        SingleInstanceTests::PrimaryOnThread first(state, path, fileLocks);
        ASSERT_EQ(first.outcome(), SingleInstance::Outcome::primary);
        EXPECT_EQ(QFileInfo(path).permissions()
                & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
            QFile::Permissions());
        EXPECT_EQ(QFileInfo::exists(SingleInstance::lockFolderPath(state)), !fileLocks);

        SingleInstance second(state);
        second.setFileLocks(fileLocks);
        const QStringList arguments = { QStringLiteral("Vantrel"), QStringLiteral("vantrel://agent?message=h%C3%A9"),
            QStringLiteral("--chat") };
        // Ended once the running copy has said it has them.
        EXPECT_EQ(second.start(arguments), SingleInstance::Outcome::forwarded);
        EXPECT_EQ(first.received(), QList<QStringList> { arguments });
        first.stop();
        EXPECT_FALSE(QFileInfo::exists(SingleInstance::lockFolderPath(state)));
    }
}

// The running copy holds the lock but listens only later (it is still starting), or takes the
// arguments and never answers (stalled, or ending): the start keeps trying and hands over, or
// ends naming it, and never runs beside it.
TEST(SingleInstance, TheHandOverWaitsForTheRunningCopysAnswer)
{
    struct Row
    {
        const char *name;
        int listenAfterMs;
        bool answers;
        SingleInstance::Outcome outcome;
    };
    for (const Row &row : { Row { "listens later and answers", 300, true, SingleInstance::Outcome::forwarded },
             Row { "takes the arguments and never answers", 0, false, SingleInstance::Outcome::running } }) {
        SCOPED_TRACE(row.name);
        vantrel::test::IsolatedEnvironment env;
        const QString state = env.path(QStringLiteral("state"));
        const QString socket = env.path(QStringLiteral("running.sock"));
        SingleInstanceTests::StandInCopy running(state, socket, row.listenAfterMs, row.answers);
        ASSERT_TRUE(running.locked());
        SingleInstance second(state);
        EXPECT_EQ(second.start({ QStringLiteral("Vantrel"), QStringLiteral("--chat") }, 2000), row.outcome);
        ASSERT_TRUE(second.runningCopy().has_value());
        EXPECT_EQ(second.runningCopy()->pid, qint64(::getpid()));
        EXPECT_EQ(running.messages(),
            QList<QByteArray> { QByteArray(R"(["Vantrel","--chat"])"
                                           "\n") });
    }
}

// Where the filesystem takes no file locks, the lock folder stands in: one whose owner ended is
// taken over, one of a running copy or of another machine is never taken.
TEST(SingleInstance, TheLockFolderIsTakenOverOnlyFromACopyThatEnded)
{
    vantrel::test::IsolatedEnvironment env;
    const QString state = env.path(QStringLiteral("state"));
    QDir().mkpath(state);
    const QString folder = SingleInstance::lockFolderPath(state);
    const auto place = [&](const DirectoryLock::Owner &owner) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile record(folder + QStringLiteral("/owner"));
        if (!record.open(QIODevice::WriteOnly))
            return false;
        return record.write(QByteArray::number(owner.pid) + '\n' + owner.started + '\n' + owner.host.toUtf8() + '\n'
                   + QFile::encodeName(owner.socketPath) + '\n')
            > 0;
    };
    // A pid that ended: a child's, told by itself.
    QProcess ended;
    ended.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("echo $$") });
    ASSERT_TRUE(ended.waitForFinished(30000));
    const qint64 endedPid = ended.readAllStandardOutput().trimmed().toLongLong();
    ASSERT_GT(endedPid, 0);
    DirectoryLock::Owner self = DirectoryLock::self(env.path(QStringLiteral("none.sock")));

    struct Row
    {
        const char *name;
        DirectoryLock::Owner owner;
        SingleInstance::Outcome outcome;
    };
    DirectoryLock::Owner gone = self;
    gone.pid = endedPid;
    gone.started = "1";
    DirectoryLock::Owner reused = self; // this pid, but started at another time
    reused.started = "1";
    DirectoryLock::Owner elsewhere = self;
    elsewhere.pid = endedPid;
    elsewhere.host = QSysInfo::machineHostName() + QStringLiteral("-other");
    for (const Row &row : { Row { "its owner ended", gone, SingleInstance::Outcome::primary },
             Row { "its pid went to another process", reused, SingleInstance::Outcome::primary },
             Row { "its owner runs", self, SingleInstance::Outcome::running },
             Row { "of another machine", elsewhere, SingleInstance::Outcome::running } }) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(place(row.owner));
        SingleInstance instance(state, env.path(QStringLiteral("instance.sock")));
        instance.setFileLocks(false);
        EXPECT_EQ(instance.start({}, 200), row.outcome);
        const std::optional<DirectoryLock::Owner> now = DirectoryLock::read(folder);
        ASSERT_TRUE(now.has_value());
        if (row.outcome == SingleInstance::Outcome::primary) {
            EXPECT_EQ(now->pid, qint64(::getpid()));
            EXPECT_EQ(now->socketPath, env.path(QStringLiteral("instance.sock")));
        } else {
            EXPECT_EQ(now->host, row.owner.host);
            EXPECT_EQ(now->started, row.owner.started);
        }
    }
    // Many starts at once on a lock whose owner ended: one breaks and takes it, the others find
    // it held by that one (this process, alive), however their steps interleave.
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(place(gone));
        std::vector<std::unique_ptr<DirectoryLock>> locks;
        for (int i = 0; i < 8; ++i)
            locks.push_back(std::make_unique<DirectoryLock>(folder));
        std::atomic<int> taken { 0 };
        std::atomic<int> held { 0 };
        std::vector<std::thread> starts;
        for (const auto &lock : locks) {
            starts.emplace_back([&lock, &taken, &held] {
                const DirectoryLock::Result result = lock->tryTake(QStringLiteral("/nowhere.sock"));
                ++(result == DirectoryLock::Result::taken ? taken : held);
            });
        }
        for (std::thread &start : starts)
            start.join();
        EXPECT_EQ(taken.load(), 1) << "round " << round;
        EXPECT_EQ(held.load(), 7) << "round " << round;
    }
    // Nothing is left beside the lock.
    QDir(folder).removeRecursively();
    EXPECT_EQ(
        QDir(state).entryList({ QStringLiteral("vantrel-app.lock.d*") }, QDir::Dirs | QDir::Hidden), QStringList());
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
    auto first = std::make_unique<SingleInstanceTests::PrimaryOnThread>(state);
    ASSERT_EQ(first->outcome(), SingleInstance::Outcome::primary);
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
    EXPECT_EQ(third.start({}, 200), SingleInstance::Outcome::running);
    ASSERT_TRUE(third.runningCopy().has_value());
    EXPECT_TRUE(SingleInstance::unreachableText(third.runningCopy()->pid, state)
                    .contains(QStringLiteral("(pid %1)").arg(::getpid())));

    first.reset();
    EXPECT_FALSE(SingleInstance::readLockFile(state).has_value());
    SingleInstance fourth(state);
    EXPECT_EQ(fourth.start({}), SingleInstance::Outcome::primary);
}

// An older version took no lock and listened on one socket in the runtime folder: a start
// hands over to it when it runs on the same state folder (as its environment says), and runs
// when it runs on another.
TEST(SingleInstance, AnOlderVersionOnTheSameStateFolderIsHandedOver)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "needs python3 for the older version's stand-in";
    vantrel::test::IsolatedEnvironment env;
    const QString state = env.path(QStringLiteral("state"));
    const QString legacy = SingleInstance::legacySocketPaths().first();
    const QString folderOf = QStringLiteral("VANTREL_STATE_DIR");
    for (const bool same : { true, false }) {
        SCOPED_TRACE(same ? "the same state folder" : "another state folder");
        // The older version: reads one message, answers nothing, writes it down.
        const QString heard = env.path(QStringLiteral("heard-%1").arg(same));
        QProcess older;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(folderOf, same ? state : env.path(QStringLiteral("other-state")));
        older.setProcessEnvironment(environment);
        older.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        older.start(python,
            { QStringLiteral("-c"),
                QStringLiteral("import os, socket, sys\n"
                               "path, heard = sys.argv[1], sys.argv[2]\n"
                               "if os.path.exists(path): os.unlink(path)\n"
                               "s = socket.socket(socket.AF_UNIX); s.bind(path); s.listen(8)\n"
                               "print('listening', flush=True)\n"
                               "while True:\n"
                               "    c, _ = s.accept(); data = b''\n"
                               "    while not data.endswith(b'\\n'):\n"
                               "        more = c.recv(4096)\n"
                               "        if not more: break\n"
                               "        data += more\n"
                               "    open(heard, 'ab').write(data); c.close()\n"),
                legacy, heard });
        ASSERT_TRUE(older.waitForStarted(30000));
        const auto stop = qScopeGuard([&older] {
            older.kill();
            older.waitForFinished(30000);
        });
        ASSERT_TRUE(waitUntil([&] { return older.canReadLine() || older.state() != QProcess::Running; }, 30000));
        ASSERT_EQ(older.state(), QProcess::Running);

        SingleInstance instance(state, env.path(QStringLiteral("instance-%1.sock").arg(same)));
        instance.setLegacyStateFolderOf(
            [folderOf](const QHash<QString, QString> &environment) { return environment.value(folderOf); });
        const SingleInstance::Outcome outcome = instance.start({ QStringLiteral("Vantrel"), QStringLiteral("--chat") });
        if (same) {
            EXPECT_EQ(outcome, SingleInstance::Outcome::forwarded);
            ASSERT_TRUE(instance.runningCopy().has_value());
            EXPECT_EQ(instance.runningCopy()->pid, older.processId());
            ASSERT_TRUE(waitUntil([&] { return QFileInfo(heard).size() > 0; }));
            QFile file(heard);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(),
                QByteArray(R"(["Vantrel","--chat"])"
                           "\n"));
            // Its lock was let go: the next start is judged afresh.
            EXPECT_FALSE(SingleInstance::readLockFile(state).has_value());
        } else {
            EXPECT_EQ(outcome, SingleInstance::Outcome::primary);
            EXPECT_EQ(QFileInfo(heard).size(), 0); // asked who it is, told nothing
        }
    }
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
    // With file locks, and on a filesystem that takes none (its answer given by strace), where
    // the lock folder stands in.
    for (const bool fileLocks : { true, false }) {
        SCOPED_TRACE(fileLocks ? "file locks" : "no file locks");
        vantrel::test::IsolatedEnvironment env;
        const QString runtime = privateFolder(env, QStringLiteral("run"));
        StartGate gate(env.path(QStringLiteral("gate")));
        ASSERT_TRUE(gate.ready());
        Apps apps;
        const QString locks
            = fileLocks ? QString() : QStringLiteral("-e trace=connect,flock -e inject=flock:error=ENOLCK ");
        for (int i = 0; i < 5; ++i)
            startApp(apps.all, runtime,
                QStringLiteral(
                    "flock -s \"$1\" true && exec strace -f -qq --seccomp-bpf -o /dev/null -e trace=connect ")
                    + locks + QStringLiteral("-e inject=connect:delay_exit=2s \"$0\" --attach-only"),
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
        EXPECT_EQ(QFileInfo::exists(SingleInstance::lockFolderPath(env.path(QStringLiteral("state")))), !fileLocks);
    }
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
