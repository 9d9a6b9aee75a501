#pragma once

#include <QSettings>

#include <memory>
#include <optional>

namespace vantrel::SettingsSuite {

// A named defaults suite ("group.ai.vantrel.shared", ...): its own INI file under
// $XDG_CONFIG_HOME/Vantrel/, opened afresh so that tests can move the folder. The folder
// (0700) and the file (0600, created empty when missing) are private to the user.
std::unique_ptr<QSettings> open(const QString &suiteName);
// The same for a settings file at `path` (tests name their own): the file is made 0600 before
// QSettings sees it, and its folder is created 0700 (tightened only inside the app's folder).
std::unique_ptr<QSettings> openFile(const QString &path);
// The suite's file: $XDG_CONFIG_HOME/Vantrel/<suiteName>.ini.
QString filePath(const QString &suiteName);

// Writes the changes made through `settings` now: the one place a suite is synced, so that no
// writer drops a failure. QSettings keeps the old file whole when it cannot write the new one
// (a full disk, a folder it may not write) and only says that it failed: the error's text names
// the file, nothing on success. The changes not written stay in QSettings' memory for this run.
std::optional<QString> save(QSettings &settings);

} // namespace vantrel::SettingsSuite
