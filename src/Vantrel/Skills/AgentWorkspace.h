#pragma once
// The agent's workspace folder: its short "~" form, whether a folder may be used, creating it
// with its seed files, and whether the agent's first-run ritual is still ahead. Plain functions
// on paths; loading and saving the configuration belong to the callers.
//
// Only what onboarding needs so far; the skills settings complete the templates.

#include <QString>

#include <optional>

namespace vantrel::AgentWorkspace {

inline constexpr const char *agentsFile = "AGENTS.md";
inline constexpr const char *bootstrapFile = "BOOTSTRAP.md";

// The path with the home folder as "~" ("~" alone for the home folder itself).
QString displayPath(const QString &path);
// A leading "~" expanded to the home folder.
QString expandHome(const QString &path);

// Why the folder may not be used as the workspace, or none: a file, an unreadable folder
// without AGENTS.md, or a non-empty folder without AGENTS.md.
std::optional<QString> bootstrapSafety(const QString &path);

// Creates the folder and writes the missing seed files (BOOTSTRAP.md only into a folder that
// was empty); never replaces a file. The path of AGENTS.md, or the error's description.
struct BootstrapResult
{
    QString agentsPath;
    std::optional<QString> error;
};
BootstrapResult bootstrap(const QString &path);

// Whether the first-run ritual is still ahead: no folder; or BOOTSTRAP.md present, IDENTITY.md
// not filled in, and nothing but the seed files in the folder.
bool needsBootstrap(const QString &path);

} // namespace vantrel::AgentWorkspace
