#pragma once
// The state behind one chat surface: the messages of one gateway session, the composer's
// text and attachments, the reply that streams in, the running tool calls, the session list,
// the model and thinking choice and the gateway's health.
//
// Logic only, on the main thread. Public operations that wait return at once after starting
// a coroutine; results show in the properties, each with its change signal. Stale answers are
// dropped by request numbers, not by cancelling. The view model reaches the gateway only
// through its VantrelChatTransport. Time (the clock and every interval) is injectable.
//
// Parts with a job of their own live in their own classes, shown here as the view model's
// state: ChatModelSelection (the session list and each session's model), ChatAttachments
// (the files for the next message) and ChatPendingRuns (the runs waited for).

#include "ChatAttachments.h"
#include "ChatEventRecords.h"
#include "ChatMessageRecords.h"
#include "ChatModelSelection.h"
#include "ChatPendingRuns.h"
#include "ChatSessionRecords.h"
#include "VantrelChatTransport.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace vantrel::chat {

// Time and limits of a view model; tests shorten the intervals and inject the clock.
struct VantrelChatViewModelOptions
{
    qint64 pendingRunTimeoutMs = 120000;
    qint64 readinessRetryDelayMs = 500;
    qint64 healthPollSpacingMs = 10000;
    int healthTimeoutMs = 5000;
    qint64 maxAttachmentBytes = 10'000'000;
    std::function<qint64()> nowMs; // milliseconds since 1970; the system clock when empty
};

class VantrelChatViewModel : public QObject
{
    Q_OBJECT
public:
    using Options = VantrelChatViewModelOptions;

    static const QString defaultModelSelectionID; // "__default__"
    static const QStringList thinkingLevels; // the seven accepted levels
    static const QStringList resetTriggers; // "/new", "/reset", "/clear"

    VantrelChatViewModel(QString sessionKey, std::shared_ptr<VantrelChatTransport> transport,
        std::optional<QString> initialThinkingLevel = std::nullopt,
        std::function<void(const QString &)> onThinkingLevelChanged = {}, Options options = {},
        QObject *parent = nullptr);
    ~VantrelChatViewModel() override;

    // ---- state ----
    const QList<VantrelChatMessage> &messages() const { return m_messages; }
    const QString &input() const { return m_input; }
    void setInput(const QString &input);
    const QString &thinkingLevel() const { return m_thinkingLevel; }
    const QString &modelSelectionID() const { return m_selection->modelSelectionID(); }
    const QList<VantrelChatModelChoice> &modelChoices() const { return m_selection->modelChoices(); }
    bool isLoading() const { return m_isLoading; }
    bool isSending() const { return m_isSending; }
    bool isAborting() const { return m_isAborting; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    void setErrorText(const std::optional<QString> &text);
    const QList<VantrelPendingAttachment> &attachments() const { return m_attachments->attachments(); }
    bool healthOK() const { return m_healthOK; }
    int pendingRunCount() const { return m_runs->count(); }
    bool hasBootstrapped() const { return m_hasBootstrapped; }
    const QString &sessionKey() const { return m_sessionKey; }
    const std::optional<QString> &sessionId() const { return m_sessionId; }
    const std::optional<QString> &streamingAssistantText() const { return m_streamingAssistantText; }
    const QList<VantrelChatPendingToolCall> &pendingToolCalls() const { return m_pendingToolCalls; }
    const QList<VantrelChatSessionEntry> &sessions() const { return m_selection->sessions(); }
    const std::set<QString> &pendingRuns() const { return m_runs->runs(); }
    VantrelChatTransport &transport() const { return *m_transport; }

    bool canSend() const;
    bool showsModelPicker() const { return !modelChoices().isEmpty(); }
    QList<VantrelChatSessionEntry> sessionChoices() const;
    QString resolvedMainSessionKey() const;
    QString defaultModelLabel() const;
    QString modelLabel(const QString &selectionID) const;

    // ---- operations (each returns at once) ----
    void load();
    void refresh();
    void switchSession(const QString &sessionKey);
    void send();
    void sendEnsureReady();
    void sendMessageDirectly(const QString &text);
    void refreshAndSend();
    void appendOptimisticUserMessage(const QString &text);
    void abort();
    void resetSession();
    void refreshSessions(std::optional<int> limit);
    void selectModel(const QString &selectionID);
    void selectThinkingLevel(const QString &level);
    void addAttachments(const QList<QUrl> &urls);
    void addImageAttachment(const QByteArray &data, const QString &fileName, const QString &mimeType);
    void removeAttachment(const QUuid &id);
    void loadCloudChat(const QString &chatId);

    // ---- awaitable forms of the operations, for callers that must know when they end ----
    QCoro::Task<void> bootstrap();
    QCoro::Task<void> performSwitchSession(QString sessionKey);
    QCoro::Task<void> performSend();
    QCoro::Task<void> performAbort();
    QCoro::Task<void> performReset();
    QCoro::Task<void> performSelectModel(QString selectionID);
    QCoro::Task<void> performSelectThinkingLevel(QString level);
    QCoro::Task<void> loadAttachments(QList<QUrl> urls);
    QCoro::Task<void> addImageAttachment(std::optional<QUrl> url, QByteArray data, QString fileName, QString mimeType);
    QCoro::Task<void> refreshHistoryAfterRun();
    QCoro::Task<void> pollHealthIfNeeded(bool force, std::optional<quint64> bootstrapRequestID);
    QCoro::Task<void> waitForPendingModelPatches(QString sessionKey);

    // The one entry of transport events (also used by tests that drive events directly).
    void handleTransportEvent(const VantrelChatTransportEvent &event);

    // ---- pure helpers ----
    static std::optional<QString> normalizedThinkingLevel(const std::optional<QString> &level);
    static QString normalizedSelectionID(const QString &selectionID);
    static void debugLog(const QString &message);

Q_SIGNALS:
    void messagesChanged();
    void inputChanged();
    void thinkingLevelChanged();
    void modelSelectionIDChanged();
    void modelChoicesChanged();
    void isLoadingChanged();
    void isSendingChanged();
    void isAbortingChanged();
    void errorTextChanged();
    void attachmentsChanged();
    void healthOKChanged();
    void pendingRunCountChanged();
    void hasBootstrappedChanged();
    void sessionKeyChanged();
    void sessionIdChanged();
    void streamingAssistantTextChanged();
    void pendingToolCallsChanged();
    void sessionsChanged();

private:
    // bookkeeping of runs
    void clearPendingRuns(const std::optional<QString> &reason);

    void handleChatEvent(const VantrelChatEventPayload &payload);
    void handleAgentEvent(const VantrelAgentEventPayload &payload);

    QCoro::Task<void> prepareSendReadinessIfNeeded(bool forceRefresh);
    QCoro::Task<void> fetchSessions(std::optional<int> limit, std::optional<quint64> bootstrapRequestID);
    QCoro::Task<void> fetchModels(std::optional<quint64> bootstrapRequestID);
    QCoro::Task<void> performLoadCloudChat(QString chatId, quint64 requestID);

    void applyHistory(const VantrelChatHistoryPayload &history);
    qint64 now() const;

    // setters that notify only on change (messages and attachments always notify)
    void setMessages(QList<VantrelChatMessage> messages);
    void setAttachments(QList<VantrelPendingAttachment> attachments);
    void setThinkingLevel(const QString &level);
    void setModelSelectionID(const QString &id);
    void setIsLoading(bool value);
    void setIsSending(bool value);
    void setIsAborting(bool value);
    void setHealthOK(bool value);
    void setHasBootstrapped(bool value);
    void setSessionKey(const QString &key);
    void setSessionId(const std::optional<QString> &id);
    void setStreamingAssistantText(const std::optional<QString> &text);
    void setPendingToolCallsById(std::map<QString, VantrelChatPendingToolCall> calls);

    std::shared_ptr<VantrelChatTransport> m_transport;
    Options m_options;

    QList<VantrelChatMessage> m_messages;
    QString m_input;
    QString m_thinkingLevel;
    bool m_isLoading = false;
    bool m_isSending = false;
    bool m_isAborting = false;
    std::optional<QString> m_errorText;
    bool m_healthOK = false;
    bool m_hasBootstrapped = false;
    QString m_sessionKey;
    std::optional<QString> m_sessionId;
    std::optional<QString> m_streamingAssistantText;
    QList<VantrelChatPendingToolCall> m_pendingToolCalls;
    bool m_prefersExplicitThinkingLevel = false;
    std::function<void(const QString &)> m_onThinkingLevelChanged;

    std::unique_ptr<VantrelChatEventStream> m_eventStream;
    ChatPendingRuns *m_runs = nullptr;
    ChatModelSelection *m_selection = nullptr;
    ChatAttachments *m_attachments = nullptr;

    quint64 m_nextThinkingSelectionRequestID = 0;
    std::map<QString, quint64> m_latestThinkingSelectionRequestIDsBySession;
    std::map<QString, QString> m_latestThinkingLevelsBySession;
    quint64 m_nextBootstrapRequestID = 0;
    quint64 m_latestBootstrapRequestID = 0;
    std::map<QString, VantrelChatPendingToolCall> m_pendingToolCallsById;
    std::optional<qint64> m_lastHealthPollAt;
};

} // namespace vantrel::chat
