#pragma once

#include <QString>

namespace vantrel {

// Where the gateway and the app keep their shared per-user state. Folder paths carry no
// trailing slash; they are absolute or relative exactly as configured.
struct VantrelRuntimePaths
{
    QString stateDirURL;
    QString configURL;
    QString workspaceURL;
    QString disableLaunchAgentMarkerURL;

    friend bool operator==(const VantrelRuntimePaths &, const VantrelRuntimePaths &) = default;
};

} // namespace vantrel
