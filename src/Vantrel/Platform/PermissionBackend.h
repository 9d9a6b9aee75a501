#pragma once
// Whether one of the desktop's capabilities can be used right now, asked without prompting:
// the Linux stand-ins for the system's permission checks. One backend per capability; tests
// give their own answers.

#include <QCoro/QCoroTask>

#include <memory>

namespace vantrel {

class PermissionBackend
{
public:
    virtual ~PermissionBackend() = default;
    virtual QCoro::Task<bool> isGranted() = 0;

    // An X11 display can be opened (screen capture works through it).
    static std::unique_ptr<PermissionBackend> screenRecording();
    // The freedesktop notification service is on the session bus.
    static std::unique_ptr<PermissionBackend> notifications();
    // An audio input device is listed.
    static std::unique_ptr<PermissionBackend> microphone();
    // A video input device is listed.
    static std::unique_ptr<PermissionBackend> camera();
    // A position source (the GeoClue service) is on the system bus.
    static std::unique_ptr<PermissionBackend> location();
    // Capabilities this desktop has no way to grant.
    static std::unique_ptr<PermissionBackend> never();
};

} // namespace vantrel
