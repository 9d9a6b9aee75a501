#pragma once
// The optional, rolling diagnostics log: JSON lines in the user's log folder, written only
// while "vantrel.debug.fileLogEnabled" is on.
//
// log() never waits: it stamps the record and queues the write on the log's own worker, which
// runs one job at a time (so lines never interleave and rotation never races a write). Write
// failures drop that one record. The folder is private to the user (0700), the files 0600.

#include "VantrelKit/Errors/VantrelError.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QThreadPool>

#include <map>
#include <memory>
#include <optional>

namespace vantrel {

class UserDefaults;

class DiagnosticsLogError : public VantrelError
{
public:
    explicit DiagnosticsLogError(const QString &message)
        : VantrelError(message)
        , m_message(message)
    {
    }
    QString message() const override { return m_message; }

private:
    QString m_message;
};

class DiagnosticsFileLog
{
public:
    using Fields = std::map<QString, QString>;

    static constexpr char fileName[] = "diagnostics.jsonl";
    static constexpr qint64 defaultMaxBytes = 5 * 1024 * 1024;
    static constexpr int maxBackups = 5;

    static DiagnosticsFileLog &shared();
    // The user's log folder for the app: $XDG_STATE_HOME/Vantrel/logs. Not created here.
    static QString logDirectoryURL();

    DiagnosticsFileLog(std::shared_ptr<UserDefaults> defaults, QString directory, qint64 maxBytes = defaultMaxBytes);
    virtual ~DiagnosticsFileLog();
    DiagnosticsFileLog(const DiagnosticsFileLog &) = delete;
    DiagnosticsFileLog &operator=(const DiagnosticsFileLog &) = delete;

    QString directory() const { return m_directory; }
    QString currentFilePath() const;
    QString backupFilePath(int n) const;

    // Callable from any thread; returns at once.
    virtual void log(const QString &category, const QString &event, const std::optional<Fields> &fields = std::nullopt);
    // Deletes the current file and the backups; throws DiagnosticsLogError on the first failure.
    virtual QCoro::Task<void> clear();
    // Blocks until every queued write has run; for tests only (the app never calls it). The
    // destructor waits the same way so that the last lines reach the file at exit: a few
    // small appends on the writer thread, and no event loop runs meanwhile.
    void waitForIdle();

private:
    void write(const QByteArray &line);
    bool ensureFolder();
    bool rotateIfNeeded();
    std::optional<QString> clearNow();

    std::shared_ptr<UserDefaults> m_defaults;
    QString m_directory;
    qint64 m_maxBytes;
    QThreadPool m_worker;
};

} // namespace vantrel
