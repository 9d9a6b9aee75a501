// Session list, model and thinking selection.
#include "VantrelChatViewModel.h"

#include "VantrelKit/Async/Detached.h"

namespace vantrel::chat {

void VantrelChatViewModel::refreshSessions(std::optional<int> limit)
{
    runDetached(fetchSessions(limit, std::nullopt), QStringLiteral("Chat: fetch sessions"));
}

void VantrelChatViewModel::selectModel(const QString &selectionID)
{
    runDetached(performSelectModel(selectionID), QStringLiteral("Chat: select a model"));
}

void VantrelChatViewModel::selectThinkingLevel(const QString &level)
{
    runDetached(performSelectThinkingLevel(level), QStringLiteral("Chat: select a thinking level"));
}

// The session list and the model choice are ChatModelSelection's; these keep the view
// model's own names for them.

QCoro::Task<void> VantrelChatViewModel::fetchSessions(
    std::optional<int> limit, std::optional<quint64> bootstrapRequestID)
{
    return m_selection->fetchSessions(limit, bootstrapRequestID);
}

QCoro::Task<void> VantrelChatViewModel::fetchModels(std::optional<quint64> bootstrapRequestID)
{
    return m_selection->fetchModels(bootstrapRequestID);
}

QCoro::Task<void> VantrelChatViewModel::performSelectModel(QString selectionID)
{
    return m_selection->performSelectModel(std::move(selectionID));
}

QCoro::Task<void> VantrelChatViewModel::waitForPendingModelPatches(QString sessionKey)
{
    return m_selection->waitForPendingModelPatches(std::move(sessionKey));
}

void VantrelChatViewModel::setModelSelectionID(const QString &id)
{
    m_selection->setModelSelectionID(id);
}

QString VantrelChatViewModel::defaultModelLabel() const
{
    return m_selection->defaultModelLabel();
}

QString VantrelChatViewModel::modelLabel(const QString &selectionID) const
{
    return m_selection->modelLabel(selectionID);
}

QCoro::Task<void> VantrelChatViewModel::performSelectThinkingLevel(QString level)
{
    QPointer<VantrelChatViewModel> self(this);
    auto transport = m_transport;
    QString next = level.trimmed().toLower();
    if (!thinkingLevels.contains(next))
        next = QStringLiteral("off");
    if (next == m_thinkingLevel)
        co_return;
    const QString key = m_sessionKey;
    setThinkingLevel(next);
    if (m_onThinkingLevelChanged)
        m_onThinkingLevelChanged(next);
    const quint64 request = ++m_nextThinkingSelectionRequestID;
    m_latestThinkingSelectionRequestIDsBySession[key] = request;
    m_latestThinkingLevelsBySession[key] = next;

    try {
        co_await transport->setSessionThinking(key, next);
    } catch (...) {
        co_return; // the local choice stays; the gateway keeps what it had
    }
    if (!self)
        co_return;
    if (m_latestThinkingSelectionRequestIDsBySession[key] == request)
        co_return;
    // An older patch may land after a newer one: make the gateway end on the latest choice.
    const auto latest = m_latestThinkingLevelsBySession.find(key);
    const QString target = latest == m_latestThinkingLevelsBySession.end() ? next : latest->second;
    if (target == next)
        co_return;
    try {
        co_await transport->setSessionThinking(key, target);
    } catch (...) {
    }
}

} // namespace vantrel::chat
