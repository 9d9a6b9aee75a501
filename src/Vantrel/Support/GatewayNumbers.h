#pragma once
// Numbers from the gateway, turned into the app's types without ever leaving their range:
// a time stamp that no date can hold counts as absent, counts saturate instead of wrapping,
// and a double becomes an integer only after it has been clamped.

#include <QDateTime>

#include <optional>

namespace vantrel::GatewayNumbers {

// Milliseconds since 1970 as a UTC date; absent when not finite or beyond what QDateTime holds.
std::optional<QDateTime> dateFromEpochMs(double ms);
// a + b and a * b, saturated at the limits of qint64.
qint64 saturatingAdd(qint64 a, qint64 b);
qint64 saturatingMul(qint64 a, qint64 b);
// Rounded half away from zero and clamped to [low, high]; NaN gives low.
qint64 roundClamped(double value, qint64 low, qint64 high);

} // namespace vantrel::GatewayNumbers
