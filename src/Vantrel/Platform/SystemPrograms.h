#pragma once
// Where the system's own programs live. The app runs them by absolute path so that a
// folder on the user's PATH can never stand in for lsof, ps or kill.

#include <QString>

#include <optional>

namespace vantrel::SystemPrograms {

// The first executable of that name in /usr/bin, /bin, /usr/sbin, /sbin.
std::optional<QString> find(const QString &name);

} // namespace vantrel::SystemPrograms
