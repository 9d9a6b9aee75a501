#pragma once
// The chat stream trace: one "[STREAM-DEBUG] " line per chat transport event, for debugging
// streaming runs. Off unless its debug switch is on (VANTREL_CHAT_STREAM_TRACE=1 in the
// environment, or setEnabled(true) from the debug settings). The file is created 0600 and
// rotated like a log when it grows past its cap, so it can neither fill the disk nor be
// read by other users.

#include <QMutex>
#include <QString>

namespace vantrel::chat {

class ChatStreamTrace
{
public:
    static ChatStreamTrace &shared();

    static constexpr qint64 defaultMaxBytes = 5 * 1024 * 1024;
    static constexpr int defaultKeptFiles = 3;

    bool isEnabled() const;
    void setEnabled(bool enabled);
    // "vantrel-stream-trace.log" in the home folder unless set (tests point it elsewhere).
    QString filePath() const;
    void setFilePath(const QString &path);
    void setLimits(qint64 maxBytes, int keptFiles);

    void write(const QString &message);

private:
    ChatStreamTrace();
    void rotateLocked();

    mutable QMutex m_mutex;
    bool m_enabled = false;
    QString m_path;
    qint64 m_maxBytes = defaultMaxBytes;
    int m_keptFiles = defaultKeptFiles;
};

} // namespace vantrel::chat
