#pragma once

#include "ChatEventRecords.h"

#include <QObject>

#include <variant>

namespace vantrel::chat {

// The pushed events that concern chat, as one tagged value.
struct VantrelChatTransportEvent
{
    struct Health
    {
        bool ok = false;
    };
    struct Tick
    {
    };
    struct SeqGap
    {
    };
    std::variant<Health, VantrelChatEventPayload, VantrelAgentEventPayload, Tick, SeqGap> value;

    static VantrelChatTransportEvent health(bool ok) { return { Health { ok } }; }
    static VantrelChatTransportEvent chat(VantrelChatEventPayload payload) { return { std::move(payload) }; }
    static VantrelChatTransportEvent agent(VantrelAgentEventPayload payload) { return { std::move(payload) }; }
    static VantrelChatTransportEvent tick() { return { Tick {} }; }
    static VantrelChatTransportEvent seqGap() { return { SeqGap {} }; }
};

// One subscription to a transport's events, delivered in order on the thread the stream
// lives on. A finished stream delivers nothing more; destroying it ends the subscription.
class VantrelChatEventStream : public QObject
{
    Q_OBJECT
public:
    explicit VantrelChatEventStream(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    bool isFinished() const { return m_finished; }
    // Producers call these.
    void push(const VantrelChatTransportEvent &event)
    {
        if (!m_finished)
            Q_EMIT eventArrived(event);
    }
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        Q_EMIT finished();
    }

Q_SIGNALS:
    void eventArrived(const vantrel::chat::VantrelChatTransportEvent &event);
    void finished();

private:
    bool m_finished = false;
};

} // namespace vantrel::chat
