// The child of a run, apart from the runner: command analysis compiles this alone.

#include "Vantrel/Gateway/ShellExecutor.h"
#include "Vantrel/Support/KernelPaths.h"

#include <QDir>

namespace vantrel::ShellExecutor {

QString workingFolder(const std::optional<QString> &cwd)
{
    if (!cwd)
        return QDir::homePath();
    if (cwd->isEmpty())
        return QDir::currentPath();
    return QDir::current().absoluteFilePath(*cwd);
}

ProcessSpec childSpec(const QStringList &command, const std::optional<QString> &cwd,
    const std::optional<QMap<QString, QString>> &env, bool exactEnvironment)
{
    QProcessEnvironment environment
        = exactEnvironment ? QProcessEnvironment() : QProcessEnvironment::systemEnvironment();
    if (env) {
        for (auto it = env->cbegin(); it != env->cend(); ++it)
            environment.insert(it.key(), it.value());
    }
    if (!environment.contains(QStringLiteral("HOME")))
        environment.insert(QStringLiteral("HOME"), QDir::homePath());
    // An empty, "." or relative PATH entry is the child's working folder, which for some runs
    // the requester picks: env(1) and the child would find programs there first.
    if (environment.contains(QStringLiteral("PATH"))) {
        const QStringList folders
            = KernelPaths::searchFoldersOnly(environment.value(QStringLiteral("PATH")).split(QLatin1Char(':')));
        if (folders.isEmpty())
            environment.remove(QStringLiteral("PATH"));
        else
            environment.insert(QStringLiteral("PATH"), folders.join(QLatin1Char(':')));
    }

    ProcessSpec spec;
    // env(1) looks the first word up on the child's PATH and never takes it for an option.
    spec.program = QStringLiteral("/usr/bin/env");
    spec.arguments = QStringList { QStringLiteral("--") } + command;
    spec.environment = environment;
    spec.workingDirectory = workingFolder(cwd);
    return spec;
}

} // namespace vantrel::ShellExecutor
