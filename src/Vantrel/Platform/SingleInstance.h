#pragma once
// One running copy per user and state folder. The first start takes a lock on a file in the
// state folder and keeps it for its life, listens on a local socket for later starts, and
// writes its pid and the socket's path into the lock file. A later start finds the lock taken,
// reads where the running copy listens (from the state folder, so a start from another
// session, or without a runtime folder, still reaches it), hands its arguments over and ends.
// When the running copy cannot be reached, the start ends naming its pid. The kernel drops the
// lock with the process, however it ends, so a copy that died leaves nothing to clean up, and
// the socket is only ever replaced by the copy that holds the lock.
//
// The socket lives in the user's runtime folder and is reachable by this user only. A message
// is one JSON array of strings followed by a newline, at most 64 KB.

#include <QObject>
#include <QStringList>

#include <optional>

class QLocalServer;

namespace vantrel {

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // An empty socket path uses the default (defaultSocketPath).
    explicit SingleInstance(QString stateDir, QString socketPath = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/vantrel-<the state folder's digest>.sock, else the same name with the
    // user id in the temporary folder: copies of other state folders listen elsewhere.
    static QString defaultSocketPath(const QString &stateDir);
    // The file whose lock the running copy holds, with its pid and socket path.
    static QString lockPath(const QString &stateDir);

    struct RunningCopy
    {
        qint64 pid = 0;
        QString socketPath; // empty when it could not listen
    };
    // What the lock file says about the copy that holds (or last held) it.
    static std::optional<RunningCopy> readLockFile(const QString &stateDir);

    enum class Outcome {
        primary, // this copy holds the lock (and listens for later starts when it could)
        forwarded, // another copy holds it and was handed the arguments
        running, // another copy holds it and could not be reached: see runningCopy()
        failed, // no lock could be taken in the state folder: the app runs alone
    };
    // Blocks, on purpose: it runs once in main() before the event loop starts and before
    // anything else exists (nothing binds the approvals socket or connects as a node before
    // it), so there is nothing to starve or re-enter, and the answer decides whether the rest
    // of the app is built at all. Its waits are bounded by the running copy: the moment another
    // copy between taking the lock and writing where it listens, and the connect limit.
    Outcome start(const QStringList &arguments, int connectTimeoutMs = 1000);

    QString socketPath() const { return m_path; }
    QString stateDir() const { return m_stateDir; }
    // After `running` (and `forwarded`): the copy that holds the lock.
    std::optional<RunningCopy> runningCopy() const { return m_running; }
    // The two lines a start that found the running copy out of reach prints, and its exit status.
    static QString unreachableText(std::optional<qint64> pid, const QString &stateDir);
    static constexpr int unreachableStatus = 1;

Q_SIGNALS:
    void argumentsReceived(const QStringList &arguments);

private:
    bool forward(const QString &path, const QStringList &arguments, int timeoutMs);
    bool listen();
    void accept();
    void writeLockFile();
    void releaseLock();

    QString m_stateDir;
    QString m_path;
    QLocalServer *m_server = nullptr;
    int m_lockFd = -1;
    std::optional<RunningCopy> m_running;
};

} // namespace vantrel
