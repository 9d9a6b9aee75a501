#pragma once
// A preview row's content in the status menu, filled in when its load ends.

#include "Vantrel/Sessions/SessionLoading.h"

#include <QObject>
#include <QString>

namespace vantrel {

class SessionPreviewSlot : public QObject
{
    Q_OBJECT
public:
    SessionPreviewSlot(QString sessionKey, QString title, int maxLines)
        : m_sessionKey(std::move(sessionKey))
        , m_title(std::move(title))
        , m_maxLines(maxLines)
    {
    }
    QString sessionKey() const { return m_sessionKey; }
    QString title() const { return m_title; }
    int maxLines() const { return m_maxLines; }
    const SessionMenuPreviewSnapshot &snapshot() const { return m_snapshot; }
    void setSnapshot(SessionMenuPreviewSnapshot snapshot)
    {
        m_snapshot = std::move(snapshot);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    QString m_sessionKey;
    QString m_title;
    int m_maxLines;
    SessionMenuPreviewSnapshot m_snapshot;
};

} // namespace vantrel
