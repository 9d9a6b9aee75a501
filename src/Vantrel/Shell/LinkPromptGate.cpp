#include "Vantrel/Shell/LinkPromptGate.h"

namespace vantrel {

LinkPromptGate::LinkPromptGate(std::function<qint64()> nowMs)
    : m_nowMs(std::move(nowMs))
{
}

bool LinkPromptGate::mayOpen(quint64 link) const
{
    if (m_open)
        return false;
    return m_lastLink == link || !m_closedAtMs || m_nowMs() - *m_closedAtMs >= spacingMs;
}

bool LinkPromptGate::tryOpen(quint64 link)
{
    if (!mayOpen(link))
        return false;
    m_open = true;
    m_lastLink = link;
    return true;
}

void LinkPromptGate::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_closedAtMs = m_nowMs();
}

} // namespace vantrel
