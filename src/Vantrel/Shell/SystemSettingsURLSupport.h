#pragma once
// Opens the desktop's settings page that belongs to a permission.
//
// Linux desktops have no common settings URLs: a destination is a list of settings commands
// tried in order (a GNOME control-center panel or a KDE settings module), then the desktop's
// settings program itself. Automation and speech recognition have no page of their own here,
// so they open the privacy page (GNOME) or the settings program.

#include "VantrelIPC/Capability.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

class SettingsLauncher;

namespace SystemSettingsURLSupport {

enum class Desktop { gnome, kde, other };

struct SystemSettingsDestination
{
    // Argument vectors, program first; a program that is not installed is skipped.
    QList<QStringList> commands;
    // Started when no command could start; empty: none.
    QStringList application;
    friend bool operator==(const SystemSettingsDestination &, const SystemSettingsDestination &) = default;
};

// From XDG_CURRENT_DESKTOP (a colon-separated list, compared case-insensitively).
Desktop currentDesktop(const QString &xdgCurrentDesktop);
Desktop currentDesktop();

std::optional<SystemSettingsDestination> destination(Capability capability, Desktop desktop);
std::optional<SystemSettingsDestination> destination(Capability capability);

// True when a command or the settings program started.
bool open(const SystemSettingsDestination &destination, SettingsLauncher &launcher);
bool open(const SystemSettingsDestination &destination);

} // namespace SystemSettingsURLSupport
} // namespace vantrel
