#include "SettingsLauncher.h"

#include "SystemPrograms.h"

#include <QProcess>

namespace vantrel {

namespace {

class SystemSettingsLauncher final : public SettingsLauncher
{
public:
    std::optional<QString> find(const QString &program) override { return SystemPrograms::find(program); }
    bool startDetached(const QString &path, const QStringList &arguments) override
    {
        QProcess process;
        process.setProgram(path);
        process.setArguments(arguments);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        return process.startDetached();
    }
};

} // namespace

SettingsLauncher &SettingsLauncher::system()
{
    static SystemSettingsLauncher launcher;
    return launcher;
}

} // namespace vantrel
