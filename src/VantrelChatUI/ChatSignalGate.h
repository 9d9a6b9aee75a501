#pragma once

#include <QObject>

namespace vantrel::chat {

// A one-shot point that coroutines wait on (co_await qCoro(gate, &ChatSignalGate::opened));
// waiters resume in the order they began to wait.
class ChatSignalGate : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void open() { Q_EMIT opened(); }

Q_SIGNALS:
    void opened();
};

} // namespace vantrel::chat
