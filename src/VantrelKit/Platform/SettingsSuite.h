#pragma once

#include <QSettings>

#include <memory>

namespace vantrel::SettingsSuite {

// A named defaults suite ("group.ai.vantrel.shared", ...): its own INI file under
// $XDG_CONFIG_HOME/Vantrel/, opened afresh so that tests can move the folder. The folder
// (0700) and the file (0600, created empty when missing) are private to the user.
std::unique_ptr<QSettings> open(const QString &suiteName);
// The suite's file: $XDG_CONFIG_HOME/Vantrel/<suiteName>.ini.
QString filePath(const QString &suiteName);

} // namespace vantrel::SettingsSuite
