#include "PermissionPresentation.h"

#include "Vantrel/Platform/SessionType.h"

namespace vantrel {

PermissionPresentation PermissionPresentation::of(Capability capability)
{
    return of(capability, isWaylandSession());
}

PermissionPresentation PermissionPresentation::of(Capability capability, bool waylandSession)
{
    if (capability == Capability::screenRecording && waylandSession) {
        PermissionPresentation presentation { QStringLiteral("Screen Recording"),
            QStringLiteral("Capture the screen for context or screenshots. Your desktop asks each time; change "
                           "that in its privacy settings."),
            QStringLiteral("video-display-symbolic") };
        presentation.grantedCaption = QStringLiteral("Asks each time");
        return presentation;
    }
    switch (capability) {
    case Capability::appleScript:
        return { QStringLiteral("Automation"),
            QStringLiteral("Control other apps (e.g. Terminal) for automation actions"),
            QStringLiteral("system-run-symbolic") };
    case Capability::notifications:
        return { QStringLiteral("Notifications"), QStringLiteral("Show desktop alerts for agent activity"),
            QStringLiteral("preferences-system-notifications-symbolic") };
    case Capability::accessibility:
        return { QStringLiteral("Accessibility"), QStringLiteral("Control UI elements when an action requires it"),
            QStringLiteral("preferences-desktop-accessibility-symbolic") };
    case Capability::screenRecording:
        return { QStringLiteral("Screen Recording"), QStringLiteral("Capture the screen for context or screenshots"),
            QStringLiteral("video-display-symbolic") };
    case Capability::microphone:
        return { QStringLiteral("Microphone"), QStringLiteral("Allow Voice Wake and audio capture"),
            QStringLiteral("audio-input-microphone-symbolic") };
    case Capability::speechRecognition:
        return { QStringLiteral("Speech Recognition"),
            QStringLiteral("Transcribe Voice Wake trigger phrases on-device"),
            QStringLiteral("audio-x-generic-symbolic") };
    case Capability::camera:
        return { QStringLiteral("Camera"), QStringLiteral("Capture photos and video from the camera"),
            QStringLiteral("camera-web-symbolic") };
    case Capability::location:
        return { QStringLiteral("Location"), QStringLiteral("Share location when requested by the agent"),
            QStringLiteral("find-location-symbolic") };
    }
    return {};
}

} // namespace vantrel
