#pragma once
// One running copy per user and state folder. The first start takes a lock on a file in the
// state folder and keeps it for its life, listens on a local socket for later starts, and
// writes its pid and the socket's path into the lock file. A later start finds the lock taken,
// reads where the running copy listens (from the state folder, so a start from another
// session, or without a runtime folder, still reaches it), hands its arguments over and ends
// once the running copy has said it has them. It tries for a while (the running copy may hold
// the lock and not listen yet, or be ending); when the running copy cannot be reached, the
// start ends naming its pid, and it never runs beside it. The kernel drops the lock with the
// process, however it ends, so a copy that died leaves nothing to clean up, and the socket is
// only ever replaced by the copy that holds the lock.
//
// Where the state folder's filesystem takes no file locks (some network mounts), a lock folder
// stands in (DirectoryLock), which names the socket too. When no lock can be taken at all, the
// start ends saying why: the app never runs unguarded.
//
// An older version of the app took no lock: it listened on one socket in the runtime folder
// (legacySocketPaths). The start that takes the lock asks there too, and hands over to a copy
// it finds that runs on the same state folder (as its environment says).
//
// The socket lives in the user's runtime folder and is reachable by this user only. A message
// is one JSON array of strings followed by a newline, at most 64 KB; the running copy answers
// "ok" and a newline once it has read it (the older version answered nothing).

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;

namespace vantrel {

class DirectoryLock;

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
    // The lock folder that stands in where the filesystem takes no file locks.
    static QString lockFolderPath(const QString &stateDir);
    // Where an older version listened: $XDG_RUNTIME_DIR/vantrel.sock, else
    // vantrel-<uid>.sock in the temporary folder.
    static QStringList legacySocketPaths();

    struct RunningCopy
    {
        qint64 pid = 0;
        QString socketPath; // empty when it could not listen
    };
    // What the lock file (or the lock folder) says about the copy that holds (or last held) it.
    static std::optional<RunningCopy> readLockFile(const QString &stateDir);

    // False: as on a filesystem without file locks, the lock folder stands in.
    void setFileLocks(bool available) { m_fileLocks = available; }
    // The state folder a process with this environment runs on: how an older copy found on its
    // socket is judged. Unset: no older copy is looked for.
    using StateFolderOf = std::function<QString(const QHash<QString, QString> &environment)>;
    void setLegacyStateFolderOf(StateFolderOf stateFolderOf) { m_legacyStateFolderOf = std::move(stateFolderOf); }

    enum class Outcome {
        primary, // this copy holds the lock (and listens for later starts when it could)
        forwarded, // another copy holds it (or an older one runs here) and took the arguments
        running, // another copy holds it and could not be reached: see runningCopy()
        failed, // no lock could be taken in the state folder: see error()
        ending, // a termination signal came meanwhile
    };
    // Blocks, on purpose: it runs once in main() before the event loop starts and before
    // anything else exists (nothing binds the approvals socket or connects as a node before
    // it), so there is nothing to starve or re-enter, and the answer decides whether the rest
    // of the app is built at all. Its waits are bounded by `handOverMs`, within which a start
    // that finds the lock taken keeps trying to hand over (or to take the lock, once free), and
    // end at once when a termination signal comes. Generous by default: a running copy still
    // starting on a busy machine reads the arguments only once its event loop runs.
    Outcome start(const QStringList &arguments, int handOverMs = 30000);

    QString socketPath() const { return m_path; }
    QString stateDir() const { return m_stateDir; }
    // After `running` (and `forwarded`): the copy that holds the lock.
    std::optional<RunningCopy> runningCopy() const { return m_running; }
    // The two lines a start that found the running copy out of reach prints, and its exit status.
    static QString unreachableText(std::optional<qint64> pid, const QString &stateDir);
    static constexpr int unreachableStatus = 1;
    // After `failed`: why no lock could be taken, and what the start prints then.
    QString error() const { return m_error; }
    static QString unguardedText(const QString &error, const QString &stateDir);

Q_SIGNALS:
    void argumentsReceived(const QStringList &arguments);

private:
    enum class Lock { taken, held, failed };
    Lock takeLock();
    bool forward(const QString &path, const QByteArray &message, qint64 deadline);
    bool handOverToOlderCopy(const QByteArray &message);
    bool listen();
    void accept();
    void writeLockFile();
    void releaseLock();

    QString m_stateDir;
    QString m_path;
    QLocalServer *m_server = nullptr;
    int m_lockFd = -1;
    std::unique_ptr<DirectoryLock> m_lockFolder;
    bool m_fileLocks = true;
    StateFolderOf m_legacyStateFolderOf;
    std::optional<RunningCopy> m_running;
    QString m_error;
};

} // namespace vantrel
