#pragma once
// One D-Bus method call awaited on the event loop, never blocking it. Failures are values: the
// reply is an error message (a bus that is not connected answers "Disconnected" at once, an
// expired time limit "NoReply"); nothing is thrown.

#include <QDBusConnection>
#include <QDBusMessage>

#include <QCoro/QCoroTask>

namespace vantrel {

QCoro::Task<QDBusMessage> awaitDBusCall(QDBusConnection connection, QDBusMessage message, int timeoutMs);

} // namespace vantrel
