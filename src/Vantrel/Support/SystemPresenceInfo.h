#pragma once
// How long the user has been away from the keyboard and mouse.

#include <QtGlobal>

#include <optional>

namespace vantrel::SystemPresenceInfo {

// Whole seconds since the last input of the session, from the login manager's idle hint;
// nothing when it cannot be known.
std::optional<qint64> lastInputSeconds();

// The rule over raw values: idle since `idleSinceUsec` (wall clock, microseconds) at `nowUsec`.
std::optional<qint64> secondsSince(bool idle, quint64 idleSinceUsec, quint64 nowUsec);

} // namespace vantrel::SystemPresenceInfo
