#pragma once
// The desktop permissions the app checks and asks for, in the order every list shows them.
// Their raw values (the case names) key every permission map, including the one node mode
// sends to the gateway.

#include "VantrelProtocol/RecordCoding.h"

#include <array>

namespace vantrel {

enum class Capability {
    appleScript,
    notifications,
    accessibility,
    screenRecording,
    microphone,
    speechRecognition,
    camera,
    location,
};

namespace CapabilityList {
inline constexpr std::array<Capability, 8> allCases
    = { Capability::appleScript, Capability::notifications, Capability::accessibility, Capability::screenRecording,
          Capability::microphone, Capability::speechRecognition, Capability::camera, Capability::location };
} // namespace CapabilityList

inline size_t qHash(Capability capability, size_t seed = 0) noexcept
{
    return ::qHash(int(capability), seed);
}

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::Capability, { vantrel::Capability::appleScript, "appleScript" },
    { vantrel::Capability::notifications, "notifications" }, { vantrel::Capability::accessibility, "accessibility" },
    { vantrel::Capability::screenRecording, "screenRecording" }, { vantrel::Capability::microphone, "microphone" },
    { vantrel::Capability::speechRecognition, "speechRecognition" }, { vantrel::Capability::camera, "camera" },
    { vantrel::Capability::location, "location" })
