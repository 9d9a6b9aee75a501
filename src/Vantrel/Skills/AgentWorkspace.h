#pragma once
// The agent's workspace folder: whether a chosen folder may be used, seeding it with its
// instruction files (never overwriting one), whether the agent's first-run ritual is still
// ahead, and a path's short "~" form. Plain file-system paths; synchronous; any thread.

#include "VantrelKit/Errors/VantrelError.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

class AgentWorkspace
{
public:
    // The verdict on a candidate folder: no reason means it may be used.
    struct BootstrapSafety
    {
        std::optional<QString> unsafeReason;
    };

    // Entries that do not count as content.
    static const QSet<QString> &ignoredEntries();
    // The five seed files.
    static const QSet<QString> &templateEntries();

    // Creates the folder and writes each missing seed file (BOOTSTRAP.md only into a folder
    // that was empty or missing); answers the path of its AGENTS.md. Throws
    // AgentWorkspaceError when the folder cannot be created or a file cannot be written.
    static QString bootstrap(const QString &workspacePath);
    static BootstrapSafety bootstrapSafety(const QString &path);
    static bool needsBootstrap(const QString &workspacePath);
    static QString displayPath(const QString &path);
    // "~" and a leading "~/" as the home folder; any other path as it is.
    static QString expandHome(const QString &path);
    // The folder's direct entries without the ignored ones; throws AgentWorkspaceError when the
    // folder cannot be listed.
    static QStringList workspaceEntries(const QString &workspacePath);
    static bool isWorkspaceEmpty(const QString &workspacePath);

    // The built-in text of a seed file (empty for another name).
    static QString builtInTemplate(const QString &name);
    // The first candidate that reads as non-blank UTF-8 text, front matter removed; else the
    // fallback.
    static QString loadTemplate(const QString &name, const QString &fallback);
    static QString loadTemplate(const QStringList &candidates, const QString &fallback);
    // Where a template is looked for: the app's resources, then (developer builds only) the
    // source tree's and the working folder's docs/templates.
    static QStringList templateCandidates(const QString &name);
    static bool identityLinesHaveValues(const QString &text);
};

class AgentWorkspaceError : public VantrelError
{
public:
    explicit AgentWorkspaceError(QString message)
        : VantrelError(message)
        , m_message(std::move(message))
    {
    }
    QString message() const override { return m_message; }

private:
    QString m_message;
};

} // namespace vantrel
