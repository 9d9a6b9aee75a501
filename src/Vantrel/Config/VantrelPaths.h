#pragma once
// Everyday accessors for the shared state folder. Each call follows the live environment and
// home folder: the paths are kept only while the variables they are made from stay the same.

#include "Vantrel/Config/VantrelRuntimePaths.h"

#include <QString>

namespace vantrel::VantrelPaths {

VantrelRuntimePaths current();
QString stateDirURL();
QString configURL();
QString workspaceURL();
QString disableLaunchAgentMarkerURL();

// Creates a folder and every missing parent with mode 0700 (owner only): the state folder
// holds the gateway's token and password. Folders that already exist are left as they are.
bool ensurePrivateDirectory(const QString &path, QString *errorMessage = nullptr);
// The state folder, created owner-only when missing.
bool ensureStateDirExists(QString *errorMessage = nullptr);

} // namespace vantrel::VantrelPaths
