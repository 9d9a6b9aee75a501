#pragma once
// Holds a scripted gateway answer until the test releases it.

#include <QObject>

#include <QCoro/QCoroSignal>

namespace vantrel::test {

class ReleaseGate : public QObject
{
    Q_OBJECT
public:
    void release() { Q_EMIT released(); }
    QCoro::Task<void> wait() { co_await qCoro(this, &ReleaseGate::released); }

Q_SIGNALS:
    void released();
};

} // namespace vantrel::test
