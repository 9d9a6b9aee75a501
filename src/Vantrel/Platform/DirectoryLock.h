#pragma once
// A lock made of a folder, for filesystems on which file locks cannot be taken (some network
// and user-space mounts). The folder appears whole, with its owner's record inside, in one
// rename; it is held while it exists. The kernel does not drop it with its owner, so a later
// start judges the owner: a lock whose owner has ended (its pid gone, or taken by a process
// started at another time) is broken and taken anew. Only one start breaks a given lock, the
// one that makes the "breaking" folder inside it, and it moves the lock away only after it
// has checked, holding that, that the folder in place is still the one it judged; a lock of
// another machine (a state folder on a shared mount) is never judged and never broken.

#include <QString>

#include <optional>

namespace vantrel {

class DirectoryLock
{
public:
    struct Owner
    {
        qint64 pid = 0;
        QByteArray started; // the process's start time, as the kernel counts it
        QString host;
        QString socketPath; // where the owner listens for later starts
    };

    explicit DirectoryLock(QString path);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock &) = delete;
    DirectoryLock &operator=(const DirectoryLock &) = delete;

    enum class Result {
        taken, // this process holds it now
        held, // a live owner holds it: see owner()
        failed, // no lock could be made there: see error()
    };
    // Takes the lock for this process, which listens (or is about to) on `socketPath`.
    Result tryTake(const QString &socketPath);
    void release();
    bool isHeld() const { return m_held; }
    QString path() const { return m_path; }
    QString error() const { return m_error; }
    std::optional<Owner> owner() const { return read(m_path); }

    // What the lock folder at `path` says about its owner.
    static std::optional<Owner> read(const QString &path);
    // This process, as the lock's record names it.
    static Owner self(const QString &socketPath);
    // Whether the owner still runs (one of another machine counts as running).
    static bool alive(const Owner &owner);

private:
    // False when another start is breaking it.
    bool breakStale();

    QString m_path;
    QString m_error;
    bool m_held = false;
};

} // namespace vantrel
