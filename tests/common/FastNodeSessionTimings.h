#pragma once
// Node session and channel time limits for tests against the development gateway on loopback:
// short waits and retry spacing, no keepalive or watchdog unless a test asks for one.

#include "VantrelKit/Gateway/GatewayNodeSession.h"

namespace vantrel::test {

inline GatewayNodeSessionTimings fastNodeSessionTimings()
{
    GatewayNodeSessionTimings t;
    t.snapshotWaitMs = 500;
    t.channel.connectTimeoutSeconds = 3;
    t.channel.connectChallengeTimeoutSeconds = 1;
    t.channel.keepaliveIntervalSeconds = 600;
    t.channel.watchdogIntervalSeconds = 600;
    t.channel.defaultRequestTimeoutMs = 3000;
    t.channel.initialBackoffMs = 5;
    t.channel.maxBackoffMs = 20;
    t.channel.maxReconnectAttempts = 50;
    return t;
}

} // namespace vantrel::test
