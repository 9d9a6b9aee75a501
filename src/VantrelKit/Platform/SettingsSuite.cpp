#include "SettingsSuite.h"

#include "PrivateFolder.h"
#include "XdgFolders.h"

namespace vantrel::SettingsSuite {

QString filePath(const QString &suiteName)
{
    return XdgFolders::configHome() + QStringLiteral("/Vantrel/") + suiteName + QStringLiteral(".ini");
}

std::unique_ptr<QSettings> open(const QString &suiteName)
{
    // QSettings creates its folder 0755 and a new file 0644, but keeps the mode of a file that
    // exists when it rewrites it: so the folder and the file are made private first.
    const QString path = filePath(suiteName);
    const QString configHome = XdgFolders::configHome();
    const QString folder = configHome + QStringLiteral("/Vantrel");
    if (!configHome.isEmpty() && !PrivateFolder::ensure(folder, folder))
        PrivateFolder::ensurePrivateFile(path);
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

} // namespace vantrel::SettingsSuite
