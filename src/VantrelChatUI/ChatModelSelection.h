#pragma once
// The session list of a chat surface and the model chosen for each session. The lists come
// through the chat transport; the selection shown is worked out from the current session's
// entry. A user's choice shows at once and is confirmed or rolled back when the gateway answers
// its session patch; answers to an outdated choice never override a newer one, since each
// choice gets a request number per session. Patches in flight are counted per session, so a
// send can wait until the gateway has the model.
//
// Main thread only. Owned by the view model, which shows this state as its own; what it needs
// of its owner (the session shown, whether a bootstrap is still the latest, the error line)
// it asks through `Owner`. The asynchronous operations never throw.

#include "ChatSessionRecords.h"
#include "VantrelChatTransport.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vantrel::chat {

class ChatSignalGate;

class ChatModelSelection : public QObject
{
    Q_OBJECT
public:
    struct Owner
    {
        std::function<QString()> sessionKey; // the session shown now
        std::function<bool(quint64)> isLatestBootstrap; // a list loaded for an older one is dropped
        std::function<void(const std::optional<QString> &)> setErrorText;
    };

    ChatModelSelection(std::shared_ptr<VantrelChatTransport> transport, Owner owner, QObject *parent = nullptr);

    const QString &modelSelectionID() const { return m_modelSelectionID; }
    void setModelSelectionID(const QString &id);
    const QList<VantrelChatModelChoice> &modelChoices() const { return m_modelChoices; }
    const QList<VantrelChatSessionEntry> &sessions() const { return m_sessions; }
    const std::optional<VantrelChatSessionsDefaults> &sessionDefaults() const { return m_sessionDefaults; }

    QString defaultModelLabel() const;
    QString modelLabel(const QString &selectionID) const;

    QCoro::Task<void> fetchSessions(std::optional<int> limit, std::optional<quint64> bootstrapRequestID);
    QCoro::Task<void> fetchModels(std::optional<quint64> bootstrapRequestID);
    QCoro::Task<void> performSelectModel(QString selectionID);
    QCoro::Task<void> waitForPendingModelPatches(QString sessionKey);

Q_SIGNALS:
    void modelSelectionIDChanged();
    void modelChoicesChanged();
    void sessionsChanged();

private:
    void beginModelPatch(const QString &sessionKey);
    void endModelPatch(const QString &sessionKey);
    void syncSelectedModel();
    std::optional<QString> normalizedModelSelectionID(
        const std::optional<QString> &model, const std::optional<QString> &provider) const;
    std::pair<std::optional<QString>, std::optional<QString>> resolvedSessionModelIdentity(
        const QString &selectionID) const;
    void updateCurrentSessionModel(const std::optional<QString> &modelID, const std::optional<QString> &modelProvider,
        const QString &sessionKey, bool syncSelection);

    void setModelChoices(const QList<VantrelChatModelChoice> &choices);
    void setSessions(const QList<VantrelChatSessionEntry> &sessions);

    std::shared_ptr<VantrelChatTransport> m_transport;
    Owner m_owner;

    QString m_modelSelectionID;
    QList<VantrelChatModelChoice> m_modelChoices;
    QList<VantrelChatSessionEntry> m_sessions;
    std::optional<VantrelChatSessionsDefaults> m_sessionDefaults;

    quint64 m_nextModelSelectionRequestID = 0;
    std::map<QString, quint64> m_latestModelSelectionRequestIDsBySession;
    std::map<QString, QString> m_latestModelSelectionIDsBySession;
    std::map<QString, QString> m_lastSuccessfulModelSelectionIDsBySession;
    std::map<QString, int> m_inFlightModelPatchCountsBySession;
    std::map<QString, QPointer<ChatSignalGate>> m_modelPatchWaitersBySession;
};

} // namespace vantrel::chat
