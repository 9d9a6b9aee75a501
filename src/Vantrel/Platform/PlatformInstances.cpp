#include "Vantrel/Platform/PlatformInstances.h"

#include "Vantrel/Platform/NetworkAddressWatch.h"
#include "Vantrel/Platform/QtSoundEffectBackend.h"
#include "Vantrel/Platform/ReduceMotionSetting.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel {

namespace {

template<typename T> void installOver(T *instance, T *&previous)
{
    previous = SharedInstance<T>::current();
    SharedInstance<T>::install(instance);
}

template<typename T> void restore(T *instance, T *previous)
{
    if (SharedInstance<T>::current() == instance)
        SharedInstance<T>::install(previous);
}

} // namespace

PlatformInstances::PlatformInstances(Options options)
    : m_reduceMotion(options.reduceMotion
            ? std::move(options.reduceMotion)
            : std::make_unique<DesktopReduceMotionSetting>(DesktopReduceMotionSetting::live()))
    , m_sounds(options.sounds ? std::move(options.sounds) : std::make_unique<QtSoundEffectBackend>())
    , m_addresses(std::make_unique<NetworkAddressWatch>())
{
    installOver(m_reduceMotion.get(), m_previousReduceMotion);
    installOver(m_sounds.get(), m_previousSounds);
    installOver(m_addresses.get(), m_previousAddresses);
}

PlatformInstances::~PlatformInstances()
{
    restore(m_addresses.get(), m_previousAddresses);
    m_addresses.reset();
    restore(m_sounds.get(), m_previousSounds);
    m_sounds.reset();
    restore(m_reduceMotion.get(), m_previousReduceMotion);
    m_reduceMotion.reset();
}

} // namespace vantrel
