#pragma once
// What this installation and machine are called when the app introduces itself to the
// gateway. Values are worked out once per process; the instance id is persisted in the
// shared settings suite "ai.vantrel.shared" under "instanceId".

#include <QString>

#include <optional>

namespace vantrel::InstanceIdentity {

QString instanceId();
QString displayName(); // the host name, or "vantrel"
std::optional<QString> modelIdentifier(); // the DMI product name, when the system reports one
QString deviceFamily(); // "Mac": a wire constant the gateway relies on
QString platformString(); // "Linux " and the kernel's major.minor.patch

// Uncached forms, for tests.
QString readOrCreateInstanceId(const QString &settingsFile);
QString platformStringFor(const QString &kernelVersion);
QString sharedSuitePath();

} // namespace vantrel::InstanceIdentity
