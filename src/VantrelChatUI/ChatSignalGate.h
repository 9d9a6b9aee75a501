#pragma once

#include <QObject>

namespace vantrel::chat {

// A one-shot point that coroutines wait on (co_await QueuedSignal(gate, &ChatSignalGate::opened));
// waiters resume in the order they began to wait. Once open it stays open: check isOpen()
// before waiting.
class ChatSignalGate : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool isOpen() const { return m_open; }
    void open()
    {
        m_open = true;
        Q_EMIT opened();
    }

Q_SIGNALS:
    void opened();

private:
    bool m_open = false;
};

} // namespace vantrel::chat
