#pragma once
// A PulseAudio daemon of the test's own (own runtime folder and home, no configuration, run
// with -n) whose default input is a pipe source fed from a FIFO: whatever the test writes,
// paced like a microphone, is what Qt Multimedia records from the default input. It runs as
// root in the test container (the daemon warns about that). Start it before anything in the
// process uses Qt Multimedia: the sound server is chosen when its first device query runs.
//
// Header only, so the voice benchmark can use it too.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace vantrel::test {

class PulsePipeSource
{
public:
    static constexpr int bytesPerSecond = 16000 * 2; // 16 kHz mono, 16-bit

    ~PulsePipeSource()
    {
        stopFeeder();
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_daemon) {
            m_daemon->terminate();
            if (!m_daemon->waitForFinished(3000))
                m_daemon->kill();
            m_daemon->waitForFinished(3000);
        }
    }

    static QString daemonPath() { return QStandardPaths::findExecutable(QStringLiteral("pulseaudio")); }

    // Starts the daemon and points this process's sound clients at it.
    bool start(QString *error)
    {
        const QString daemon = daemonPath();
        if (daemon.isEmpty())
            return fail(error, QStringLiteral("pulseaudio is not installed"));
        if (!m_dir.isValid())
            return fail(error, QStringLiteral("no temporary folder"));
        const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
        const QString home = m_dir.filePath(QStringLiteral("home"));
        QDir().mkpath(runtime);
        QDir().mkpath(home);
        ::chmod(runtime.toLocal8Bit().constData(), 0700);
        m_fifo = m_dir.filePath(QStringLiteral("mic.fifo"));
        const QString socket = runtime + QStringLiteral("/native");
        m_daemon = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("HOME"), home);
        m_daemon->setProcessEnvironment(env);
        m_daemon->setProcessChannelMode(QProcess::MergedChannels);
        m_daemon->start(daemon,
            { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"), QStringLiteral("-L"),
                QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket, QStringLiteral("-L"),
                QStringLiteral("module-pipe-source source_name=testmic format=s16le rate=16000 channels=1 file=")
                    + m_fifo,
                QStringLiteral("-L"), QStringLiteral("module-null-sink") });
        if (!m_daemon->waitForStarted(5000))
            return fail(error, QStringLiteral("pulseaudio did not start"));
        QElapsedTimer waited;
        waited.start();
        while (!(QFile::exists(socket) && QFile::exists(m_fifo)) && waited.elapsed() < 10000) {
            if (m_daemon->waitForFinished(50))
                return fail(error, QStringLiteral("pulseaudio ended: ") + QString::fromLocal8Bit(m_daemon->readAll()));
        }
        if (!QFile::exists(socket))
            return fail(error, QStringLiteral("pulseaudio made no socket"));
        m_fd = ::open(m_fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
        if (m_fd < 0)
            return fail(error, QStringLiteral("cannot open the pipe source's FIFO"));
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socket).toLocal8Bit());
        qputenv("PULSE_SOURCE", "testmic");
        return true;
    }

    // Feeds the pipe from a child process instead of this process's event loop, as a
    // microphone's driver would: the benchmark then measures only the listener's CPU time.
    void setFeedFromChildProcess(bool child) { m_feedFromChild = child; }

    // Queues audio; it reaches the source at real-time pace while the event loop runs.
    void play(const QByteArray &pcm, std::function<void()> done = {})
    {
        if (m_feedFromChild) {
            playFromChild(pcm, std::move(done));
            return;
        }
        m_pending = pcm;
        m_written = 0;
        m_done = std::move(done);
        m_clock.start();
        if (!m_timer) {
            m_timer = std::make_unique<QTimer>();
            m_timer->setInterval(10);
            QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { pump(); });
        }
        m_timer->start();
    }
    bool isPlaying() const { return (m_timer && m_timer->isActive()) || m_feeder > 0; }

private:
    static bool fail(QString *error, const QString &message)
    {
        if (error)
            *error = message;
        return false;
    }

    void pump()
    {
        const qint64 due = std::min<qint64>(m_pending.size(), m_clock.elapsed() * bytesPerSecond / 1000 + 3200);
        while (m_written < due) {
            const qint64 chunk = (due - m_written) & ~qint64(1);
            if (chunk <= 0)
                break;
            const auto n = ::write(m_fd, m_pending.constData() + m_written, size_t(chunk));
            if (n <= 0)
                break; // full for now (EAGAIN): the next tick goes on
            m_written += n;
        }
        if (m_written >= m_pending.size()) {
            m_timer->stop();
            if (auto done = std::exchange(m_done, {}))
                done();
        }
    }

    // The child writes 20 ms blocks on an absolute schedule and exits; the end of its status
    // pipe wakes this process's event loop.
    void playFromChild(const QByteArray &pcm, std::function<void()> done)
    {
        stopFeeder();
        int status[2];
        if (::pipe(status) != 0)
            qFatal("pipe: %d", errno);
        m_pending = pcm;
        const pid_t pid = ::fork();
        if (pid < 0)
            qFatal("fork: %d", errno);
        if (pid == 0) {
            ::close(status[0]);
            constexpr qint64 block = bytesPerSecond / 50;
            timespec next {};
            ::clock_gettime(CLOCK_MONOTONIC, &next);
            for (qint64 at = 0; at < m_pending.size();) {
                const qint64 n = std::min<qint64>(block, m_pending.size() - at);
                const auto written = ::write(m_fd, m_pending.constData() + at, size_t(n));
                if (written > 0)
                    at += written;
                next.tv_nsec += 20'000'000;
                if (next.tv_nsec >= 1'000'000'000) {
                    next.tv_nsec -= 1'000'000'000;
                    ++next.tv_sec;
                }
                ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            }
            ::_exit(0);
        }
        ::close(status[1]);
        m_feeder = pid;
        m_done = std::move(done);
        m_feederEnd = std::make_unique<QSocketNotifier>(status[0], QSocketNotifier::Read);
        QObject::connect(m_feederEnd.get(), &QSocketNotifier::activated, m_feederEnd.get(), [this] {
            stopFeeder();
            if (auto finished = std::exchange(m_done, {}))
                finished();
        });
    }

    void stopFeeder()
    {
        if (m_feeder > 0) {
            ::kill(m_feeder, SIGKILL);
            ::waitpid(m_feeder, nullptr, 0);
            m_feeder = 0;
        }
        if (m_feederEnd) {
            const int fd = int(m_feederEnd->socket());
            m_feederEnd.reset();
            ::close(fd);
        }
    }

    QTemporaryDir m_dir;
    QString m_fifo;
    int m_fd = -1;
    std::unique_ptr<QProcess> m_daemon;
    std::unique_ptr<QTimer> m_timer;
    QElapsedTimer m_clock;
    QByteArray m_pending;
    qint64 m_written = 0;
    std::function<void()> m_done;
    bool m_feedFromChild = false;
    pid_t m_feeder = 0;
    std::unique_ptr<QSocketNotifier> m_feederEnd;
};

} // namespace vantrel::test
