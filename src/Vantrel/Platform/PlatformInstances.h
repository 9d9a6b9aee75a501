#pragma once
// The platform's shared instances for a program without the app's composition root (the test
// binary, the screenshot tools, the benchmarks): the desktop's reduce-motion setting, the sound
// backend and the network address watch, made and installed in that order, and uninstalled (the
// ones installed before come back) and destroyed in reverse when this goes. The app itself makes
// them in its composition root. Main thread, after the application object exists.

#include "Vantrel/Platform/ReduceMotionSetting.h"
#include "Vantrel/Platform/SoundEffectBackend.h"

#include <memory>

namespace vantrel {

class NetworkAddressWatch;

class PlatformInstances
{
public:
    struct Options
    {
        // None: the desktop's setting, read from the settings portal.
        std::unique_ptr<ReduceMotionSetting> reduceMotion;
        // None: the real backend.
        std::unique_ptr<SoundEffectBackend> sounds;
    };

    explicit PlatformInstances(Options options = {});
    ~PlatformInstances();
    PlatformInstances(const PlatformInstances &) = delete;
    PlatformInstances &operator=(const PlatformInstances &) = delete;

private:
    std::unique_ptr<ReduceMotionSetting> m_reduceMotion;
    std::unique_ptr<SoundEffectBackend> m_sounds;
    std::unique_ptr<NetworkAddressWatch> m_addresses;
    ReduceMotionSetting *m_previousReduceMotion = nullptr;
    SoundEffectBackend *m_previousSounds = nullptr;
    NetworkAddressWatch *m_previousAddresses = nullptr;
};

} // namespace vantrel
