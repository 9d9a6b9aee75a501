#pragma once
// The session commands over the gateway connection ("sessions.patch", "sessions.reset",
// "sessions.compact", "sessions.delete") and the opening of a session's log file.
//
// Errors: the commands throw the request's own error (GatewayError) unchanged.

#include "SessionActionPrompts.h"
#include "Vantrel/Sessions/SessionLoading.h"

#include <QStringList>

#include <functional>

namespace vantrel {

class GatewayConnection;

class GatewaySessionCommands : public SessionCommands
{
public:
    struct Launcher
    {
        // Starts a program without waiting for it; false when it cannot be started.
        std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
        // Shows the file in the desktop's file manager.
        std::function<void(const QString &path)> reveal;
        static Launcher live();
    };

    GatewaySessionCommands(GatewayConnection &connection, SessionActionPrompts *prompts);
    GatewaySessionCommands(GatewayConnection &connection, SessionActionPrompts *prompts, Launcher launcher);

    QCoro::Task<void> patchSession(
        QString key, std::optional<QString> thinking, std::optional<QString> verbose) override;
    QCoro::Task<void> resetSession(QString key) override;
    QCoro::Task<void> compactSession(QString key, int maxLines) override;
    QCoro::Task<void> deleteSession(QString key) override;
    void openSessionLog(QString sessionId, QString storePath) override;

    // The log files to try, in order: beside the store, then in the state folder. None when
    // the session id could leave those folders.
    static QStringList logCandidates(const QString &sessionId, const QString &storePath);

private:
    GatewayConnection &m_connection;
    SessionActionPrompts *m_prompts;
    Launcher m_launcher;
};

} // namespace vantrel
