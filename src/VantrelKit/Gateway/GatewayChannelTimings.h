#pragma once
// Every time constant of the gateway channel; the defaults are the production values and
// tests inject short ones.

#include <QtGlobal>

namespace vantrel {

struct GatewayChannelTimings
{
    double connectTimeoutSeconds = 12;
    double connectChallengeTimeoutSeconds = 6;
    double keepaliveIntervalSeconds = 15;
    double watchdogIntervalSeconds = 30;
    double defaultRequestTimeoutMs = 15000;
    double initialTickIntervalMs = 30000;
    double initialBackoffMs = 500;
    double maxBackoffMs = 3000;
    double deviceTokenRetryBackoffMs = 250;
    qint64 maxReconnectAttempts = 10;
};

} // namespace vantrel
