// The app's own folders and settings files are private on disk, under the usual umask 022:
// the user-defaults suites, the diagnostics log and the log folder the log viewer opens.

#include "Vantrel/Logging/AppLogSettings.h"
#include "Vantrel/Logging/DiagnosticsFileLog.h"
#include "Vantrel/Logging/LogLocator.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelKit/Platform/XdgFolders.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <sys/stat.h>

using namespace vantrel;
using vantrel::test::modeOf;
using vantrel::test::Umask;

TEST(AppFolderModes, WritersCreateTheAppsFoldersAndFilesPrivate)
{
    struct Case
    {
        const char *name;
        std::function<QString()> base; // the XDG folder, never changed when it exists
        std::function<void()> write;
        QStringList privateFolders; // relative to the base
        QStringList privateFiles;
    };
    const Case cases[] = {
        { "user defaults", [] { return XdgFolders::configHome(); },
            [] {
                UserDefaults defaults(UserDefaults::suiteFilePath(QStringLiteral("com.zelcor.vantrel")));
                defaults.setString(QStringLiteral("vantrel.test"), QStringLiteral("x")); // saves at once
            },
            { QStringLiteral("Vantrel") }, { QStringLiteral("Vantrel/com.zelcor.vantrel.json") } },
        { "diagnostics log", [] { return XdgFolders::stateHome(); },
            [] {
                auto defaults = std::make_shared<UserDefaults>();
                defaults->setBool(AppLogSettings::fileLogEnabledKey, true);
                DiagnosticsFileLog log(defaults, DiagnosticsFileLog::logDirectoryURL());
                log.log(QStringLiteral("test"), QStringLiteral("event"));
                log.waitForIdle();
            },
            { QStringLiteral("Vantrel"), QStringLiteral("Vantrel/logs") },
            { QStringLiteral("Vantrel/logs/diagnostics.jsonl") } },
        { "log folder", [] { return XdgFolders::stateHome(); },
            [] {
                qunsetenv("VANTREL_LOG_DIR");
                LogLocator::ensureLogDirExists();
            },
            { QStringLiteral("Vantrel"), QStringLiteral("Vantrel/logs") }, {} },
    };
    for (const bool baseExists : { false, true }) {
        for (const Case &c : cases) {
            test::IsolatedEnvironment env;
            const Umask mask(022);
            const QString base = c.base();
            if (baseExists) {
                // Left 0755 by something else, and so is an older "Vantrel" folder of ours.
                ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/Vantrel")));
                ASSERT_EQ(::chmod(QFile::encodeName(base + QStringLiteral("/Vantrel")).constData(), 0755), 0);
                ASSERT_EQ(modeOf(base), 0755);
            }
            c.write();
            const std::string label = std::string(c.name) + (baseExists ? " (existing)" : " (fresh)");
            EXPECT_EQ(modeOf(base), baseExists ? 0755 : 0700) << label;
            for (const QString &folder : c.privateFolders)
                EXPECT_EQ(modeOf(base + QLatin1Char('/') + folder), 0700) << label << ' ' << folder.toStdString();
            for (const QString &file : c.privateFiles)
                EXPECT_EQ(modeOf(base + QLatin1Char('/') + file), 0600) << label << ' ' << file.toStdString();
        }
    }
}
