#pragma once
// The real sound backend: QSoundEffect for WAV, QMediaPlayer for the other formats, and the
// freedesktop sound theme ("freedesktop", its "stereo" folder) in the XDG data folders.

#include "SoundEffectBackend.h"

#include <QStringList>

namespace vantrel {

class QtSoundEffectBackend final : public SoundEffectBackend
{
public:
    std::optional<QUrl> themeSound(const QString &name) override;
    std::shared_ptr<SoundEffect> load(const QUrl &file) override;

    // $XDG_DATA_HOME, then $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
    static QStringList dataFolders();
    // The theme's file for a name in these data folders; the app's classic names (such as
    // "Glass") map to the theme's nearest event sound.
    static std::optional<QUrl> themeSound(const QString &name, const QStringList &dataFolders);
};

} // namespace vantrel
