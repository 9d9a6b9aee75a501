#pragma once
// Starts a desktop settings program, detached. The real one looks programs up in the system
// folders only and starts them without a shell; tests record what would have started.

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

class SettingsLauncher
{
public:
    virtual ~SettingsLauncher() = default;
    // The absolute path of an installed program, or nothing.
    virtual std::optional<QString> find(const QString &program) = 0;
    // Starts the program with the arguments; true when it started.
    virtual bool startDetached(const QString &path, const QStringList &arguments) = 0;

    static SettingsLauncher &system();
};

} // namespace vantrel
