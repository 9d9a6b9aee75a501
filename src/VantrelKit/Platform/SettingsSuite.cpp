#include "SettingsSuite.h"

#include "XdgFolders.h"

namespace vantrel::SettingsSuite {

QString filePath(const QString &suiteName)
{
    return XdgFolders::configHome() + QStringLiteral("/Vantrel/") + suiteName + QStringLiteral(".ini");
}

std::unique_ptr<QSettings> open(const QString &suiteName)
{
    return std::make_unique<QSettings>(filePath(suiteName), QSettings::IniFormat);
}

} // namespace vantrel::SettingsSuite
