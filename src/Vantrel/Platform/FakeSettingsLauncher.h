#pragma once
// Settings programs for tests: the installed ones are listed, starts are recorded.

#include "SettingsLauncher.h"

#include <QSet>

namespace vantrel {

class FakeSettingsLauncher final : public SettingsLauncher
{
public:
    QSet<QString> installed;
    QSet<QString> failing; // installed, but refuse to start
    QList<QStringList> started;

    std::optional<QString> find(const QString &program) override
    {
        if (!installed.contains(program))
            return std::nullopt;
        return QStringLiteral("/usr/bin/") + program;
    }
    bool startDetached(const QString &path, const QStringList &arguments) override
    {
        const QString program = path.section(QLatin1Char('/'), -1);
        if (failing.contains(program))
            return false;
        started.append(QStringList { program } + arguments);
        return true;
    }
};

} // namespace vantrel
