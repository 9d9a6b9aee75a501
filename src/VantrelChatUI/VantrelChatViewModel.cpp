#include "VantrelChatViewModel.h"

#include "ChatStreamTrace.h"

#include <QDateTime>

#include <algorithm>

namespace vantrel::chat {

const QString VantrelChatViewModel::defaultModelSelectionID = QStringLiteral("__default__");
const QStringList VantrelChatViewModel::thinkingLevels
    = { QStringLiteral("off"), QStringLiteral("minimal"), QStringLiteral("low"), QStringLiteral("medium"),
          QStringLiteral("high"), QStringLiteral("xhigh"), QStringLiteral("adaptive") };
const QStringList VantrelChatViewModel::resetTriggers
    = { QStringLiteral("/new"), QStringLiteral("/reset"), QStringLiteral("/clear") };

VantrelChatViewModel::VantrelChatViewModel(QString sessionKey, std::shared_ptr<VantrelChatTransport> transport,
    std::optional<QString> initialThinkingLevel, std::function<void(const QString &)> onThinkingLevelChanged,
    Options options, QObject *parent)
    : QObject(parent)
    , m_transport(std::move(transport))
    , m_options(std::move(options))
    , m_sessionKey(std::move(sessionKey))
    , m_onThinkingLevelChanged(std::move(onThinkingLevelChanged))
    , m_runs(new ChatPendingRuns(m_options.pendingRunTimeoutMs, this))
    , m_selection(new ChatModelSelection(m_transport,
          { [this] { return m_sessionKey; },
              [this](quint64 bootstrapRequestID) { return bootstrapRequestID == m_latestBootstrapRequestID; },
              [this](const std::optional<QString> &text) { setErrorText(text); } },
          this))
    , m_attachments(new ChatAttachments(
          m_options.maxAttachmentBytes, [this](const std::optional<QString> &text) { setErrorText(text); }, this))
{
    connect(m_selection, &ChatModelSelection::modelSelectionIDChanged, this,
        &VantrelChatViewModel::modelSelectionIDChanged);
    connect(m_selection, &ChatModelSelection::modelChoicesChanged, this, &VantrelChatViewModel::modelChoicesChanged);
    connect(m_selection, &ChatModelSelection::sessionsChanged, this, &VantrelChatViewModel::sessionsChanged);
    connect(m_attachments, &ChatAttachments::attachmentsChanged, this, &VantrelChatViewModel::attachmentsChanged);
    connect(m_runs, &ChatPendingRuns::countChanged, this, &VantrelChatViewModel::pendingRunCountChanged);
    connect(m_runs, &ChatPendingRuns::timedOut, this,
        [this] { setErrorText(QStringLiteral("Timed out waiting for a reply; try again or refresh.")); });
    if (const auto level = normalizedThinkingLevel(initialThinkingLevel)) {
        m_thinkingLevel = *level;
        m_prefersExplicitThinkingLevel = true;
    } else {
        m_thinkingLevel = QStringLiteral("off");
    }

    // The event subscription lives exactly as long as this object: destroying it ends the loop.
    debugLog(QStringLiteral("EVENT LOOP STARTED for session=") + m_sessionKey);
    m_eventStream = m_transport->events();
    if (m_eventStream) {
        connect(m_eventStream.get(), &VantrelChatEventStream::eventArrived, this,
            [this](const VantrelChatTransportEvent &event) {
                debugLog(QStringLiteral("EVENT RECEIVED in for-await, about to dispatch to MainActor"));
                handleTransportEvent(event);
            });
    }
}

VantrelChatViewModel::~VantrelChatViewModel()
{
    if (m_eventStream)
        m_eventStream->disconnect(this);
}

qint64 VantrelChatViewModel::now() const
{
    return m_options.nowMs ? m_options.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void VantrelChatViewModel::debugLog(const QString &message)
{
    ChatStreamTrace::shared().write(message);
}

// ---- setters ------------------------------------------------------------------------------

void VantrelChatViewModel::setInput(const QString &input)
{
    if (m_input == input)
        return;
    m_input = input;
    Q_EMIT inputChanged();
}

void VantrelChatViewModel::setErrorText(const std::optional<QString> &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}

void VantrelChatViewModel::setMessages(QList<VantrelChatMessage> messages)
{
    m_messages = std::move(messages);
    Q_EMIT messagesChanged();
}

#define VANTREL_SETTER(name, type, member, signal)                                                                     \
    void VantrelChatViewModel::name(type value)                                                                        \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        Q_EMIT signal();                                                                                               \
    }

VANTREL_SETTER(setThinkingLevel, const QString &, m_thinkingLevel, thinkingLevelChanged)
VANTREL_SETTER(setIsLoading, bool, m_isLoading, isLoadingChanged)
VANTREL_SETTER(setIsSending, bool, m_isSending, isSendingChanged)
VANTREL_SETTER(setIsAborting, bool, m_isAborting, isAbortingChanged)
VANTREL_SETTER(setHealthOK, bool, m_healthOK, healthOKChanged)
VANTREL_SETTER(setHasBootstrapped, bool, m_hasBootstrapped, hasBootstrappedChanged)
VANTREL_SETTER(setSessionKey, const QString &, m_sessionKey, sessionKeyChanged)
VANTREL_SETTER(setSessionId, const std::optional<QString> &, m_sessionId, sessionIdChanged)
VANTREL_SETTER(
    setStreamingAssistantText, const std::optional<QString> &, m_streamingAssistantText, streamingAssistantTextChanged)

#undef VANTREL_SETTER

void VantrelChatViewModel::setPendingToolCallsById(std::map<QString, VantrelChatPendingToolCall> calls)
{
    m_pendingToolCallsById = std::move(calls);
    QList<VantrelChatPendingToolCall> sorted;
    sorted.reserve(qsizetype(m_pendingToolCallsById.size()));
    for (const auto &[id, call] : m_pendingToolCallsById)
        sorted.append(call);
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const auto &a, const auto &b) { return a.startedAt.value_or(0) < b.startedAt.value_or(0); });
    if (sorted == m_pendingToolCalls)
        return;
    m_pendingToolCalls = std::move(sorted);
    Q_EMIT pendingToolCallsChanged();
}

// ---- derived state --------------------------------------------------------------------------

bool VantrelChatViewModel::canSend() const
{
    return !m_isSending && m_runs->count() == 0 && (!m_input.trimmed().isEmpty() || !attachments().isEmpty());
}

QString VantrelChatViewModel::resolvedMainSessionKey() const
{
    const auto &defaults = m_selection->sessionDefaults();
    if (defaults && defaults->mainSessionKey) {
        const QString trimmed = defaults->mainSessionKey->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QStringLiteral("main");
}

QList<VantrelChatSessionEntry> VantrelChatViewModel::sessionChoices() const
{
    QList<VantrelChatSessionEntry> sorted = sessions();
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const auto &a, const auto &b) { return a.updatedAt.value_or(0) > b.updatedAt.value_or(0); });
    const auto placeholder = [](const QString &key) {
        VantrelChatSessionEntry entry;
        entry.key = key;
        return entry;
    };
    const auto firstWithKey = [&](const QString &key) -> std::optional<VantrelChatSessionEntry> {
        for (const auto &entry : sorted) {
            if (entry.key == key)
                return entry;
        }
        return std::nullopt;
    };

    const QString mainKey = resolvedMainSessionKey();
    QList<VantrelChatSessionEntry> result;
    QSet<QString> seen;
    result.append(firstWithKey(mainKey).value_or(placeholder(mainKey)));
    seen.insert(mainKey);
    const double cutoff = double(now() - 86400000);
    for (const auto &entry : sorted) {
        if (seen.contains(entry.key))
            continue;
        if (entry.key != m_sessionKey) {
            const QString trimmed = entry.key.trimmed();
            if (!trimmed.isEmpty()
                && (trimmed == QStringLiteral("onboarding") || trimmed.endsWith(QStringLiteral(":onboarding"))))
                continue;
        }
        if (!entry.updatedAt || *entry.updatedAt < cutoff)
            continue;
        result.append(entry);
        seen.insert(entry.key);
    }
    if (!seen.contains(m_sessionKey))
        result.append(firstWithKey(m_sessionKey).value_or(placeholder(m_sessionKey)));
    return result;
}

// ---- pending runs ----------------------------------------------------------------------------

void VantrelChatViewModel::clearPendingRuns(const std::optional<QString> &reason)
{
    m_runs->clearPendingRuns();
    if (reason && !reason->isEmpty())
        setErrorText(reason);
}

} // namespace vantrel::chat
