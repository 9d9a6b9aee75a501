#pragma once
// "screen.record" parameters and the duration and frame-rate clamps every timed capture
// shares. `format` is free text: the only container recorded is MPEG-4.

#include "DeviceCommands.h"

#include <cmath>

namespace vantrel {

struct VantrelScreenRecordParams
{
    std::optional<qint64> screenIndex;
    std::optional<qint64> durationMs;
    std::optional<double> fps;
    std::optional<QString> format;
    std::optional<bool> includeAudio;
    friend bool operator==(const VantrelScreenRecordParams &, const VantrelScreenRecordParams &) = default;
    VANTREL_RECORD(VantrelScreenRecordParams, VANTREL_FIELD("screenIndex", screenIndex),
        VANTREL_FIELD("durationMs", durationMs), VANTREL_FIELD("fps", fps), VANTREL_FIELD("format", format),
        VANTREL_FIELD("includeAudio", includeAudio))
};

namespace CaptureRateLimits {

// The value or the default, raised to the minimum, then lowered to the maximum.
inline qint64 clampDurationMs(std::optional<qint64> value, qint64 defaultMs, qint64 minMs, qint64 maxMs)
{
    qint64 ms = value.value_or(defaultMs);
    if (ms < minMs)
        ms = minMs;
    if (ms > maxMs)
        ms = maxMs;
    return ms;
}

// As above; a value that is not finite gives the default unbounded. No rounding.
inline double clampFps(std::optional<double> value, double defaultFps, double minFps, double maxFps)
{
    double fps = value.value_or(defaultFps);
    if (!std::isfinite(fps))
        return defaultFps;
    if (fps < minFps)
        fps = minFps;
    if (fps > maxFps)
        fps = maxFps;
    return fps;
}

} // namespace CaptureRateLimits

} // namespace vantrel
