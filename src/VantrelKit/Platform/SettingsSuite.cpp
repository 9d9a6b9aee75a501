#include "SettingsSuite.h"

#include "PrivateFolder.h"
#include "XdgFolders.h"

#include <QFileInfo>

namespace vantrel::SettingsSuite {

QString filePath(const QString &suiteName)
{
    return XdgFolders::configHome() + QStringLiteral("/Vantrel/") + suiteName + QStringLiteral(".ini");
}

std::unique_ptr<QSettings> open(const QString &suiteName)
{
    // Without a configuration folder the path is not ours to create folders along.
    if (XdgFolders::configHome().isEmpty())
        return std::make_unique<QSettings>(filePath(suiteName), QSettings::IniFormat);
    return openFile(filePath(suiteName));
}

std::unique_ptr<QSettings> openFile(const QString &path)
{
    // QSettings creates its folder 0755 and a new file 0644, but keeps the mode of a file that
    // exists when it rewrites it: so the folder and the file are made private first.
    const QString configHome = XdgFolders::configHome();
    const QString appFolder = configHome.isEmpty() ? QString() : configHome + QStringLiteral("/Vantrel");
    const QString folder = QFileInfo(path).absolutePath();
    if (!PrivateFolder::ensure(folder, PrivateFolder::ownRootWithin(folder, appFolder)))
        PrivateFolder::ensurePrivateFile(path);
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

std::optional<QString> save(QSettings &settings)
{
    settings.sync();
    switch (settings.status()) {
    case QSettings::NoError:
        return std::nullopt;
    case QSettings::AccessError:
        return QStringLiteral("could not write ") + settings.fileName();
    case QSettings::FormatError:
        break;
    }
    return QStringLiteral("could not read ") + settings.fileName();
}

} // namespace vantrel::SettingsSuite
