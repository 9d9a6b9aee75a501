#include "Vantrel/State/VisibleChatSession.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel {

VisibleChatSession *VisibleChatSession::current()
{
    return SharedInstance<VisibleChatSession>::current();
}

void VisibleChatSession::reportChatPanel(bool visible, const std::optional<QString> &sessionKey)
{
    update([&] {
        m_panelVisible = visible;
        m_panelSessionKey = sessionKey;
    });
}

void VisibleChatSession::reportMainWindow(const std::optional<QString> &sessionKey)
{
    update([&] { m_mainWindowSessionKey = sessionKey; });
}

std::optional<QString> VisibleChatSession::sessionKey() const
{
    return m_panelVisible ? m_panelSessionKey : m_mainWindowSessionKey;
}

void VisibleChatSession::update(const std::function<void()> &write)
{
    const std::optional<QString> before = sessionKey();
    write();
    if (sessionKey() != before)
        Q_EMIT sessionKeyChanged();
}

} // namespace vantrel
