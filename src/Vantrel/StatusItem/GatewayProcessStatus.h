#pragma once
// The local gateway process status as the status label reads it. The process manager that
// owns it lives with the gateway runtime; this is the value it publishes.

#include <QString>

namespace vantrel {

struct GatewayProcessStatus
{
    enum class Kind { stopped, starting, running, attachedExisting, failed };
    Kind kind = Kind::stopped;
    QString details; // running/attached details, or the failure text

    friend bool operator==(const GatewayProcessStatus &, const GatewayProcessStatus &) = default;
};

} // namespace vantrel
