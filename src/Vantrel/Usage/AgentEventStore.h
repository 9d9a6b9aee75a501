#pragma once
// The most recent agent events the gateway pushed, for the agent events window: the newest
// 400 in arrival order, in memory only. The control channel appends every decoded "agent"
// event here (installed as its AgentEventSink); the window's Clear empties it. Duplicates are
// kept: the same run id and sequence number may arrive twice. Each stored event gets a serial
// number of its own, so views can tell cards apart even when run ids and sequence numbers
// repeat. Main thread only.

#include "Vantrel/Connection/AgentEventSink.h"

#include <QObject>

#include <deque>

namespace vantrel {

class AgentEventStore : public QObject, public AgentEventSink
{
    Q_OBJECT
public:
    static constexpr int maxEvents = 400;

    struct Entry
    {
        quint64 serial = 0; // unique for the life of the store
        ControlAgentEvent event;
    };

    using QObject::QObject;

    static AgentEventStore *current();

    // Oldest first.
    const std::deque<Entry> &entries() const { return m_entries; }
    QList<ControlAgentEvent> events() const;
    int count() const { return int(m_entries.size()); }

    void append(const ControlAgentEvent &event) override;
    void clear();

Q_SIGNALS:
    // An event was added at the end after the `evicted` oldest ones went.
    void appended(int evicted);
    void cleared();

private:
    std::deque<Entry> m_entries;
    quint64 m_nextSerial = 1;
};

} // namespace vantrel
