#pragma once
// The camera family's records: "camera.snap" and "camera.clip" parameters and the formats
// they name. Every field is optional; defaults and clamps belong to the serving node. The
// result records (device, photo, clip) are written by the app's camera handler only.

#include "DeviceCommands.h"

#include "VantrelIPC/VantrelCameraFacing.h"

namespace vantrel {

// Both image formats name the same JPEG encoding; the choice only picks the result's name.
enum class VantrelCameraImageFormat { jpg, jpeg };
enum class VantrelCameraVideoFormat { mp4 };

struct VantrelCameraSnapParams
{
    std::optional<VantrelCameraFacing> facing;
    std::optional<qint64> maxWidth;
    std::optional<double> quality;
    std::optional<VantrelCameraImageFormat> format;
    std::optional<QString> deviceId;
    std::optional<qint64> delayMs;
    friend bool operator==(const VantrelCameraSnapParams &, const VantrelCameraSnapParams &) = default;
    VANTREL_RECORD(VantrelCameraSnapParams, VANTREL_FIELD("facing", facing), VANTREL_FIELD("maxWidth", maxWidth),
        VANTREL_FIELD("quality", quality), VANTREL_FIELD("format", format), VANTREL_FIELD("deviceId", deviceId),
        VANTREL_FIELD("delayMs", delayMs))
};

struct VantrelCameraClipParams
{
    std::optional<VantrelCameraFacing> facing;
    std::optional<qint64> durationMs;
    std::optional<bool> includeAudio;
    std::optional<VantrelCameraVideoFormat> format;
    std::optional<QString> deviceId;
    friend bool operator==(const VantrelCameraClipParams &, const VantrelCameraClipParams &) = default;
    VANTREL_RECORD(VantrelCameraClipParams, VANTREL_FIELD("facing", facing), VANTREL_FIELD("durationMs", durationMs),
        VANTREL_FIELD("includeAudio", includeAudio), VANTREL_FIELD("format", format),
        VANTREL_FIELD("deviceId", deviceId))
};

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::VantrelCameraImageFormat, { vantrel::VantrelCameraImageFormat::jpg, "jpg" },
    { vantrel::VantrelCameraImageFormat::jpeg, "jpeg" })
VANTREL_STRING_ENUM(vantrel::VantrelCameraVideoFormat, { vantrel::VantrelCameraVideoFormat::mp4, "mp4" })
