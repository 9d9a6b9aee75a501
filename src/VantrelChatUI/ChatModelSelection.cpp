#include "ChatModelSelection.h"

#include "ChatSignalGate.h"
#include "VantrelChatViewModel.h"
#include "VantrelKit/Async/NextSignal.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Text/NonEmptyText.h"

namespace vantrel::chat {

namespace {
const Logger &selectionLog()
{
    static const Logger logger = Logger::make(QStringLiteral("VantrelChatUI"));
    return logger;
}

} // namespace

ChatModelSelection::ChatModelSelection(std::shared_ptr<VantrelChatTransport> transport, Owner owner, QObject *parent)
    : QObject(parent)
    , m_transport(std::move(transport))
    , m_owner(std::move(owner))
    , m_modelSelectionID(VantrelChatViewModel::defaultModelSelectionID)
{
}

void ChatModelSelection::setModelSelectionID(const QString &id)
{
    if (m_modelSelectionID == id)
        return;
    m_modelSelectionID = id;
    Q_EMIT modelSelectionIDChanged();
}

void ChatModelSelection::setModelChoices(const QList<VantrelChatModelChoice> &choices)
{
    if (m_modelChoices == choices)
        return;
    m_modelChoices = choices;
    Q_EMIT modelChoicesChanged();
}

void ChatModelSelection::setSessions(const QList<VantrelChatSessionEntry> &sessions)
{
    if (m_sessions == sessions)
        return;
    m_sessions = sessions;
    Q_EMIT sessionsChanged();
}

QCoro::Task<void> ChatModelSelection::fetchSessions(std::optional<int> limit, std::optional<quint64> bootstrapRequestID)
{
    QPointer<ChatModelSelection> self(this);
    auto transport = m_transport;
    std::optional<VantrelChatSessionsListResponse> response;
    try {
        response = co_await transport->listSessions(limit);
    } catch (...) {
    }
    if (!self || !response)
        co_return;
    if (bootstrapRequestID && !m_owner.isLatestBootstrap(*bootstrapRequestID))
        co_return;
    m_sessionDefaults = response->defaults;
    setSessions(response->sessions);
    syncSelectedModel();
}

QCoro::Task<void> ChatModelSelection::fetchModels(std::optional<quint64> bootstrapRequestID)
{
    QPointer<ChatModelSelection> self(this);
    auto transport = m_transport;
    std::optional<QList<VantrelChatModelChoice>> models;
    try {
        models = co_await transport->listModels();
    } catch (...) {
    }
    if (!self || !models)
        co_return;
    if (bootstrapRequestID && !m_owner.isLatestBootstrap(*bootstrapRequestID))
        co_return;
    setModelChoices(*models);
    syncSelectedModel();
}

std::optional<QString> ChatModelSelection::normalizedModelSelectionID(
    const std::optional<QString> &model, const std::optional<QString> &provider) const
{
    const auto trimmedModel = nonEmpty(model);
    if (!trimmedModel)
        return std::nullopt;
    const QString &m = *trimmedModel;
    if (const auto p = nonEmpty(provider)) {
        const QString candidate = m.startsWith(*p + QLatin1Char('/')) ? m : *p + QLatin1Char('/') + m;
        for (const auto &choice : m_modelChoices) {
            if (choice.selectionID() == candidate || (choice.modelID == m && choice.provider.trimmed() == *p))
                return choice.selectionID();
        }
        return candidate;
    }
    for (const auto &choice : m_modelChoices) {
        if (choice.selectionID() == m)
            return m;
    }
    std::optional<QString> single;
    int matches = 0;
    for (const auto &choice : m_modelChoices) {
        if (choice.modelID == m || choice.selectionID() == m) {
            ++matches;
            single = choice.selectionID();
        }
    }
    return matches == 1 ? *single : m;
}

void ChatModelSelection::syncSelectedModel()
{
    const QString sessionKey = m_owner.sessionKey();
    std::optional<QString> selection;
    for (const auto &entry : m_sessions) {
        if (entry.key == sessionKey) {
            selection = normalizedModelSelectionID(entry.model, entry.modelProvider);
            break;
        }
    }
    if (!selection)
        selection = m_modelChoices.isEmpty() ? VantrelChatViewModel::defaultModelSelectionID
                                             : m_modelChoices.first().selectionID();
    m_lastSuccessfulModelSelectionIDsBySession[sessionKey] = *selection;
    setModelSelectionID(*selection);
}

QString ChatModelSelection::defaultModelLabel() const
{
    if (!m_modelChoices.isEmpty())
        return m_modelChoices.first().displayLabel();
    const auto normalized
        = normalizedModelSelectionID(m_sessionDefaults ? m_sessionDefaults->model : std::nullopt, std::nullopt);
    return normalized ? modelLabel(*normalized) : QStringLiteral("Default");
}

QString ChatModelSelection::modelLabel(const QString &selectionID) const
{
    for (const auto &choice : m_modelChoices) {
        if (choice.selectionID() == selectionID || choice.modelID == selectionID)
            return choice.displayLabel();
    }
    const auto contains
        = [](const QString &haystack, const QString &needle) { return !needle.isEmpty() && haystack.contains(needle); };
    for (const auto &choice : m_modelChoices) {
        const QString sid = choice.selectionID();
        if (contains(choice.modelID, selectionID) || contains(selectionID, choice.modelID) || contains(sid, selectionID)
            || contains(selectionID, sid))
            return choice.displayLabel();
    }
    return selectionID;
}

std::pair<std::optional<QString>, std::optional<QString>> ChatModelSelection::resolvedSessionModelIdentity(
    const QString &selectionID) const
{
    const QString normalized = VantrelChatViewModel::normalizedSelectionID(selectionID);
    if (normalized == VantrelChatViewModel::defaultModelSelectionID)
        return { std::nullopt, std::nullopt };
    for (const auto &choice : m_modelChoices) {
        if (choice.selectionID() == normalized)
            return { choice.modelID, nonEmpty(choice.provider) };
    }
    return { normalized, std::nullopt };
}

void ChatModelSelection::updateCurrentSessionModel(const std::optional<QString> &modelID,
    const std::optional<QString> &modelProvider, const QString &sessionKey, bool syncSelection)
{
    QList<VantrelChatSessionEntry> sessions = m_sessions;
    bool found = false;
    for (auto &entry : sessions) {
        if (entry.key == sessionKey) {
            entry.model = modelID;
            entry.modelProvider = modelProvider;
            found = true;
            break;
        }
    }
    if (!found) {
        VantrelChatSessionEntry entry;
        entry.key = sessionKey;
        entry.model = modelID;
        entry.modelProvider = modelProvider;
        sessions.append(std::move(entry));
    }
    setSessions(sessions);
    if (syncSelection)
        syncSelectedModel();
}

void ChatModelSelection::beginModelPatch(const QString &sessionKey)
{
    m_inFlightModelPatchCountsBySession[sessionKey] += 1;
}

void ChatModelSelection::endModelPatch(const QString &sessionKey)
{
    auto it = m_inFlightModelPatchCountsBySession.find(sessionKey);
    if (it != m_inFlightModelPatchCountsBySession.end() && it->second >= 2) {
        it->second -= 1;
        return;
    }
    if (it != m_inFlightModelPatchCountsBySession.end())
        m_inFlightModelPatchCountsBySession.erase(it);
    const auto waiters = m_modelPatchWaitersBySession.find(sessionKey);
    if (waiters == m_modelPatchWaitersBySession.end())
        return;
    QPointer<ChatSignalGate> gate = waiters->second;
    m_modelPatchWaitersBySession.erase(waiters);
    if (gate) {
        gate->open(); // resumes the waiters in arrival order
        gate->deleteLater();
    }
}

QCoro::Task<void> ChatModelSelection::waitForPendingModelPatches(QString sessionKey)
{
    if (!m_inFlightModelPatchCountsBySession.count(sessionKey))
        co_return;
    auto &gate = m_modelPatchWaitersBySession[sessionKey];
    if (!gate)
        gate = new ChatSignalGate(this);
    QPointer<ChatSignalGate> waitOn = gate;
    co_await QueuedSignal(waitOn.data(), &ChatSignalGate::opened);
}

QCoro::Task<void> ChatModelSelection::performSelectModel(QString selectionID)
{
    QPointer<ChatModelSelection> self(this);
    auto transport = m_transport;
    const QString next = VantrelChatViewModel::normalizedSelectionID(selectionID);
    if (next == m_modelSelectionID)
        co_return;
    const QString key = m_owner.sessionKey();
    const QString previous = m_modelSelectionID;
    std::optional<quint64> previousRequest;
    if (auto it = m_latestModelSelectionRequestIDsBySession.find(key);
        it != m_latestModelSelectionRequestIDsBySession.end())
        previousRequest = it->second;
    const quint64 request = ++m_nextModelSelectionRequestID;
    const std::optional<QString> model
        = next == VantrelChatViewModel::defaultModelSelectionID ? std::nullopt : std::optional<QString>(next);

    m_latestModelSelectionRequestIDsBySession[key] = request;
    m_latestModelSelectionIDsBySession[key] = next;
    beginModelPatch(key);
    setModelSelectionID(next);
    m_owner.setErrorText(std::nullopt);

    std::exception_ptr error;
    try {
        co_await transport->setSessionModel(key, model);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    const bool stillLatest = m_latestModelSelectionRequestIDsBySession[key] == request;
    if (!error) {
        m_lastSuccessfulModelSelectionIDsBySession[key] = next;
        if (stillLatest) {
            const auto [modelID, provider] = resolvedSessionModelIdentity(next);
            updateCurrentSessionModel(modelID, provider, key, true);
        }
    } else if (stillLatest) {
        m_latestModelSelectionIDsBySession[key] = previous;
        if (previousRequest)
            m_latestModelSelectionRequestIDsBySession[key] = *previousRequest;
        else
            m_latestModelSelectionRequestIDsBySession.erase(key);
        if (m_lastSuccessfulModelSelectionIDsBySession.count(key)
            && m_lastSuccessfulModelSelectionIDsBySession[key] == previous) {
            const auto [modelID, provider] = resolvedSessionModelIdentity(previous);
            updateCurrentSessionModel(modelID, provider, key, key == m_owner.sessionKey());
        }
        if (key == m_owner.sessionKey()) {
            setModelSelectionID(previous);
            const QString description = describeChatError(error);
            m_owner.setErrorText(description);
            selectionLog().error(
                QStringLiteral("sessions.patch(model) failed"), { { QStringLiteral("error"), description } });
        }
    }
    endModelPatch(key);
}

} // namespace vantrel::chat
