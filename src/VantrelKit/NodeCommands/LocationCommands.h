#pragma once
// "location.get": its parameters, the fix it answers and the user's location mode setting
// (stored as its raw value in "vantrel.locationMode").

#include "DeviceCommands.h"

#include <array>

namespace vantrel {

enum class VantrelLocationAccuracy { coarse, balanced, precise };
enum class VantrelLocationMode { off, whileUsing, always };

struct VantrelLocationModeList
{
    static constexpr std::array<VantrelLocationMode, 3> allCases
        = { VantrelLocationMode::off, VantrelLocationMode::whileUsing, VantrelLocationMode::always };
};

struct VantrelLocationGetParams
{
    std::optional<qint64> timeoutMs;
    std::optional<qint64> maxAgeMs;
    std::optional<VantrelLocationAccuracy> desiredAccuracy;
    friend bool operator==(const VantrelLocationGetParams &, const VantrelLocationGetParams &) = default;
    VANTREL_RECORD(VantrelLocationGetParams, VANTREL_FIELD("timeoutMs", timeoutMs), VANTREL_FIELD("maxAgeMs", maxAgeMs),
        VANTREL_FIELD("desiredAccuracy", desiredAccuracy))
};

struct VantrelLocationPayload
{
    double lat = 0;
    double lon = 0;
    double accuracyMeters = 0;
    std::optional<double> altitudeMeters;
    std::optional<double> speedMps;
    std::optional<double> headingDeg;
    QString timestamp;
    bool isPrecise = false;
    std::optional<QString> source;
    friend bool operator==(const VantrelLocationPayload &, const VantrelLocationPayload &) = default;
    VANTREL_RECORD(VantrelLocationPayload, VANTREL_FIELD("lat", lat), VANTREL_FIELD("lon", lon),
        VANTREL_FIELD("accuracyMeters", accuracyMeters), VANTREL_FIELD("altitudeMeters", altitudeMeters),
        VANTREL_FIELD("speedMps", speedMps), VANTREL_FIELD("headingDeg", headingDeg),
        VANTREL_FIELD("timestamp", timestamp), VANTREL_FIELD("isPrecise", isPrecise), VANTREL_FIELD("source", source))
};

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::VantrelLocationAccuracy, { vantrel::VantrelLocationAccuracy::coarse, "coarse" },
    { vantrel::VantrelLocationAccuracy::balanced, "balanced" },
    { vantrel::VantrelLocationAccuracy::precise, "precise" })
VANTREL_STRING_ENUM(vantrel::VantrelLocationMode, { vantrel::VantrelLocationMode::off, "off" },
    { vantrel::VantrelLocationMode::whileUsing, "whileUsing" }, { vantrel::VantrelLocationMode::always, "always" })
