#pragma once
// Small helpers for the gateway tool tests: executable fake scripts in temp folders and a
// ToolContext that sees only the test's own folders.

#include "Vantrel/Gateway/DefaultsReader.h"
#include "Vantrel/Gateway/ToolContext.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace vantrel::test {

// Writes an executable /bin/sh script and returns its path.
inline QString writeScript(const QString &folder, const QString &name, const QString &body)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write("#!/bin/sh\n");
    file.write(body.toUtf8());
    file.write("\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    return path;
}

inline void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

// A context rooted in `home`, with the given PATH and defaults, no resources and no config.
inline ToolContext makeContext(
    const QString &home, const QString &path = QStringLiteral("/nonexistent-path"), QVariantMap defaults = {})
{
    ToolContext context;
    context.home = home;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), path);
    environment.insert(QStringLiteral("HOME"), home);
    context.environment = environment;
    context.defaults = std::make_shared<MapDefaultsReader>(std::move(defaults));
    context.loadConfig = [] { return std::optional<protocol::AnyCodable::Object>(); };
    context.versionQueryTimeout = std::chrono::milliseconds(5000);
    return context;
}

} // namespace vantrel::test
