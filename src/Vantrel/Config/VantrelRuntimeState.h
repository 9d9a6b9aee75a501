#pragma once
// Pure rules for the shared state folder and the main-session key. Nothing here touches
// the live environment: callers pass it in, so the rules are testable as they are.

#include "Vantrel/Config/VantrelRuntimePaths.h"

#include <QHash>
#include <QString>

#include <optional>

namespace vantrel {

using EnvironmentMap = QHash<QString, QString>;

namespace VantrelRuntimeState {

// The paths for an environment and a home folder. Overrides are used as given: "~" is not
// expanded and a relative path stays relative to the current folder.
VantrelRuntimePaths paths(const EnvironmentMap &environment, const QString &homeDirectory);

QString canonicalMainSessionKey(const std::optional<QString> &baseKey);
bool sessionKeysMatch(const QString &a, const QString &b);

} // namespace VantrelRuntimeState
} // namespace vantrel
