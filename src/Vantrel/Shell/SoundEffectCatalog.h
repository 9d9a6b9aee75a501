#pragma once
// The short alert sounds installed on this machine, for the chime pickers and the chimes.
//
// The folders searched are the user's sound folder ($XDG_DATA_HOME/sounds), then each system
// data folder's "sounds" and its freedesktop theme folder ("sounds/freedesktop/stereo"). The
// map is built once per process; sounds installed later appear after a restart.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vantrel::SoundEffectCatalog {

QStringList searchRoots();
// Lower-case extensions; Ogg is the freedesktop theme's format.
const QSet<QString> &allowedExtensions();
// Always offered, whether or not a file was found.
const QStringList &fallbackNames();

// Name (file name without its extension) to file, the first folder and first entry winning.
QHash<QString, QUrl> discover(const QStringList &roots);
// "Glass" first, then the other names once each, sorted case-insensitively.
QStringList options(const QList<QString> &discoveredNames);

// Built once, on first use.
const QHash<QString, QUrl> &discoveredSoundMap();
QStringList systemOptions();
std::optional<QUrl> url(const QString &name);

} // namespace vantrel::SoundEffectCatalog
