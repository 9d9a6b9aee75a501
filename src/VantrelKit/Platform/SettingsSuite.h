#pragma once

#include <QSettings>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>

namespace vantrel::SettingsSuite {

// A named defaults suite ("group.ai.vantrel.shared", ...): its own INI file under
// $XDG_CONFIG_HOME/Vantrel/, opened afresh so that tests can move the folder. The folder
// (0700) and the file (0600, created empty when missing) are private to the user.
//
// Opened for reading only: QSettings writes its file through QSaveFile, which on a full or
// nearly full disk can put an empty file in place of the old one and report no error. Every
// change goes through write(), the app's own writer.
std::unique_ptr<const QSettings> open(const QString &suiteName);
// The same for a settings file at `path` (tests name their own): the file is made 0600 before
// QSettings sees it, and its folder is created 0700 (tightened only inside the app's folder).
std::unique_ptr<const QSettings> openFile(const QString &path);
// The suite's file: $XDG_CONFIG_HOME/Vantrel/<suiteName>.ini.
QString filePath(const QString &suiteName);

// Keys to set (a value) or remove (none).
using Changes = std::map<QString, std::optional<QVariant>>;

// Writes the changes into the suite's file in one step, in QSettings' own INI format (so that
// QSettings reads it as before): the file keeps what it held or holds every change, 0600. The
// error's text, naming the file and why, or nothing on success. Blocking file I/O.
std::optional<QString> write(const QString &suiteName, const Changes &changes);
std::optional<QString> writeFile(const QString &path, const Changes &changes);

} // namespace vantrel::SettingsSuite
