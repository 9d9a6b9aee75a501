#include "SoundEffectPlayer.h"

#include "SoundEffectCatalog.h"

namespace vantrel::SoundEffectPlayer {

namespace {
std::shared_ptr<SoundEffect> &last()
{
    static std::shared_ptr<SoundEffect> sound;
    return sound;
}
} // namespace

std::shared_ptr<SoundEffect> sound(
    const QString &name, SoundEffectBackend &backend, const QHash<QString, QUrl> &catalog)
{
    if (const auto themed = backend.themeSound(name)) {
        if (auto effect = backend.load(*themed))
            return effect;
    }
    const auto it = catalog.constFind(name);
    if (it == catalog.constEnd())
        return nullptr;
    return backend.load(*it);
}

std::shared_ptr<SoundEffect> sound(const QString &name)
{
    return sound(name, SoundEffectBackend::shared(), SoundEffectCatalog::discoveredSoundMap());
}

void play(std::shared_ptr<SoundEffect> sound)
{
    if (!sound)
        return;
    last() = sound;
    sound->stop();
    sound->play();
}

std::shared_ptr<SoundEffect> lastSound()
{
    return last();
}

} // namespace vantrel::SoundEffectPlayer
