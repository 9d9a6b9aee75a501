#pragma once
// Plays a named alert sound: the sound theme's sound of that name first, else the file the
// catalog found. Unknown names and unplayable files give no sound, silently; callers log.

#include "Vantrel/Platform/SoundEffectBackend.h"

#include <QHash>

#include <memory>

namespace vantrel::SoundEffectPlayer {

std::shared_ptr<SoundEffect> sound(const QString &name);
// The same lookup over a given backend and catalog map (tests).
std::shared_ptr<SoundEffect> sound(
    const QString &name, SoundEffectBackend &backend, const QHash<QString, QUrl> &catalog);
// Keeps the sound until the next one plays, and restarts it rather than overlapping.
void play(std::shared_ptr<SoundEffect> sound);
std::shared_ptr<SoundEffect> lastSound();

} // namespace vantrel::SoundEffectPlayer
