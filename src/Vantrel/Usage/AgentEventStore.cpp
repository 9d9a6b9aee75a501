#include "Vantrel/Usage/AgentEventStore.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel {

AgentEventStore *AgentEventStore::current()
{
    return SharedInstance<AgentEventStore>::current();
}

QList<ControlAgentEvent> AgentEventStore::events() const
{
    QList<ControlAgentEvent> list;
    list.reserve(qsizetype(m_entries.size()));
    for (const Entry &entry : m_entries)
        list.append(entry.event);
    return list;
}

void AgentEventStore::append(const ControlAgentEvent &event)
{
    m_entries.push_back(Entry { m_nextSerial++, event });
    int evicted = 0;
    while (m_entries.size() > size_t(maxEvents)) {
        m_entries.pop_front();
        ++evicted;
    }
    Q_EMIT appended(evicted);
}

void AgentEventStore::clear()
{
    m_entries.clear();
    Q_EMIT cleared();
}

} // namespace vantrel
