// The child of a run, apart from the runner: command analysis compiles this alone.

#include "Vantrel/Gateway/ShellExecutor.h"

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

    ProcessSpec spec;
    // env(1) looks the first word up on the child's PATH and never takes it for an option.
    spec.program = QStringLiteral("/usr/bin/env");
    spec.arguments = QStringList { QStringLiteral("--") } + command;
    spec.environment = environment;
    spec.workingDirectory = workingFolder(cwd);
    return spec;
}

} // namespace vantrel::ShellExecutor
