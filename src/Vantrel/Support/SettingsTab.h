#pragma once
// The settings window's tabs, in the order the window lists them.

#include <QMetaType>

#include <array>

namespace vantrel {

enum class SettingsTab {
    general,
    channels,
    skills,
    sessions,
    cron,
    config,
    instances,
    voiceWake,
    permissions,
    debug,
    about
};

inline constexpr std::array<SettingsTab, 11> allSettingsTabs { SettingsTab::general, SettingsTab::channels,
    SettingsTab::skills, SettingsTab::sessions, SettingsTab::cron, SettingsTab::config, SettingsTab::instances,
    SettingsTab::voiceWake, SettingsTab::permissions, SettingsTab::debug, SettingsTab::about };

} // namespace vantrel

Q_DECLARE_METATYPE(vantrel::SettingsTab)
