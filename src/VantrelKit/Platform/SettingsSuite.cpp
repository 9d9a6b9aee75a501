#include "SettingsSuite.h"

#include "XdgFolders.h"

namespace vantrel::SettingsSuite {

std::unique_ptr<QSettings> open(const QString &suiteName)
{
    const QString folder = XdgFolders::configHome()
                           + QStringLiteral("/Vantrel/");
    return std::make_unique<QSettings>(folder + suiteName + QStringLiteral(".ini"), QSettings::IniFormat);
}

} // namespace vantrel::SettingsSuite
