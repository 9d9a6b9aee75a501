#pragma once
// Plays short alert sounds. The real backend plays WAV files with QSoundEffect and other
// formats (the freedesktop theme's Ogg files) with a media player, and finds named sounds in
// the freedesktop sound theme; tests use a recording fake.

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace vantrel {

class SoundEffect
{
public:
    virtual ~SoundEffect() = default;
    virtual QUrl source() const = 0;
    virtual void stop() = 0;
    // Plays from the start.
    virtual void play() = 0;
};

class SoundEffectBackend
{
public:
    virtual ~SoundEffectBackend() = default;
    // The sound theme's file for a sound name, or nothing.
    virtual std::optional<QUrl> themeSound(const QString &name) = 0;
    // The loaded file, or nothing when it cannot be played.
    virtual std::shared_ptr<SoundEffect> load(const QUrl &file) = 0;

    // The process's backend, which the composition root makes (the real one) and installs.
    static SoundEffectBackend &shared();
};

} // namespace vantrel
