// The app's command line: the reading rules as a table, and the real executable asked for its
// help, its version and an unknown option while a copy of the app holds the single-instance
// socket (the test's own): those print and end without reaching the running copy or writing
// anything, and a known command still reaches it.

#include "Vantrel/App/AppCommandLine.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Platform/SingleInstance.h"
#include "Vantrel/Shell/DesktopShortcuts.h"

#include "TestSupport.h"

#include <QDirIterator>
#include <QProcess>

using namespace vantrel;
using AppCommandLine::Action;
using AppCommandLine::Reading;
using vantrel::test::waitUntil;

TEST(AppCommandLine, ReadsTheAppsOptionsAndRefusesOthers)
{
    struct Case
    {
        QStringList arguments;
        Reading expected;
    };
    const Case cases[] = {
        { {}, {} },
        { { QStringLiteral("--attach-only") }, {} },
        { { QStringLiteral("--no-launchd"), QStringLiteral("--chat") }, {} },
        { { QStringLiteral("--webchat") }, {} },
        { { QStringLiteral("--ask-selection") }, {} },
        { { QStringLiteral("--toggle-chat") }, {} },
        { { QStringLiteral("--push-to-talk") }, {} },
        // The desktop entry's %u: a link, and words that are not options, are the app's to read.
        { { QStringLiteral("vantrel://agent?message=hi") }, {} },
        { { QStringLiteral("some-word") }, {} },
        { { QStringLiteral("--help") }, { Action::help, {} } },
        { { QStringLiteral("-h") }, { Action::help, {} } },
        { { QStringLiteral("--version") }, { Action::version, {} } },
        // Help and the version win over what else is given, the first of them first.
        { { QStringLiteral("--bogus"), QStringLiteral("--version") }, { Action::version, {} } },
        { { QStringLiteral("--chat"), QStringLiteral("--help"), QStringLiteral("--version") }, { Action::help, {} } },
        { { QStringLiteral("--bogus") }, { Action::unknownOption, QStringLiteral("--bogus") } },
        { { QStringLiteral("--chat"), QStringLiteral("-x"), QStringLiteral("--y") },
            { Action::unknownOption, QStringLiteral("-x") } },
        // Whole arguments only: no prefixes, values or other cases.
        { { QStringLiteral("--attach") }, { Action::unknownOption, QStringLiteral("--attach") } },
        { { QStringLiteral("--chat=yes") }, { Action::unknownOption, QStringLiteral("--chat=yes") } },
        { { QStringLiteral("--CHAT") }, { Action::unknownOption, QStringLiteral("--CHAT") } },
        { { QStringLiteral("-") }, { Action::unknownOption, QStringLiteral("-") } },
        { { QStringLiteral("-help") }, { Action::unknownOption, QStringLiteral("-help") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(AppCommandLine::read(c.arguments), c.expected);
    }
}

TEST(AppCommandLine, TheHelpNamesEveryOption)
{
    const QString help = AppCommandLine::helpText();
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: Vantrel [OPTION]...")));
    for (const AppCommandLine::Option &option : AppCommandLine::options()) {
        for (const QString &spelling : option.spellings) {
            EXPECT_TRUE(help.contains(spelling)) << spelling.toStdString();
            EXPECT_EQ(AppCommandLine::read({ spelling }).action == Action::unknownOption, false)
                << spelling.toStdString();
        }
    }
    EXPECT_EQ(AppCommandLine::versionText(QStringLiteral("1.2.3")), QStringLiteral("Vantrel 1.2.3\n"));
    EXPECT_EQ(AppCommandLine::unknownOptionText(QStringLiteral("--x")),
        QStringLiteral("Vantrel: unknown option '--x'\nTry 'Vantrel --help' for more information.\n"));
}

#if defined(VANTREL_APP_PATH) && defined(VANTREL_PROJECT_VERSION)
namespace AppCommandLineTests {

struct AppRun
{
    bool ended = false;
    int status = -1;
    QString out;
    QString err;
};

AppRun runApp(const QStringList &arguments)
{
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(VANTREL_APP_PATH), arguments);
    AppRun run;
    run.ended = waitUntil([&] { return app.state() == QProcess::NotRunning; }, 20000);
    if (!run.ended) {
        app.kill();
        app.waitForFinished(5000);
        return run;
    }
    run.status = app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
    run.out = QString::fromLocal8Bit(app.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(app.readAllStandardError());
    return run;
}

// Every file below the folder, by its path inside it.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(root.size());
    files.sort();
    return files;
}

} // namespace AppCommandLineTests

TEST(AppCommandLine, TheAppPrintsAndEndsWithoutReachingTheRunningCopy)
{
    using namespace AppCommandLineTests;
    vantrel::test::IsolatedEnvironment env;
    SingleInstance primary(VantrelPaths::stateDirURL());
    ASSERT_EQ(primary.start({ QStringLiteral("Vantrel") }), SingleInstance::Outcome::primary);
    QList<QStringList> forwarded;
    QObject::connect(&primary, &SingleInstance::argumentsReceived, &primary,
        [&forwarded](const QStringList &arguments) { forwarded << arguments; });
    const QStringList before = filesBelow(env.root());

    const AppRun version = runApp({ QStringLiteral("--version") });
    ASSERT_TRUE(version.ended);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, QStringLiteral("Vantrel " VANTREL_PROJECT_VERSION "\n"));
    EXPECT_EQ(version.err, QString());

    // Help before an option it does not know, which help wins over.
    const AppRun help = runApp({ QStringLiteral("--not-an-option"), QStringLiteral("--help") });
    ASSERT_TRUE(help.ended);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, AppCommandLine::helpText());
    EXPECT_EQ(help.err, QString());

    // Qt's own options are Qt's; the unknown one is named on the error stream.
    const AppRun unknown = runApp({ QStringLiteral("-platform"), QStringLiteral("offscreen"),
        DesktopShortcuts::toggleChatSwitch, QStringLiteral("--bogus") });
    ASSERT_TRUE(unknown.ended);
    EXPECT_EQ(unknown.status, AppCommandLine::usageErrorStatus);
    EXPECT_EQ(unknown.out, QString());
    EXPECT_TRUE(unknown.err.endsWith(AppCommandLine::unknownOptionText(QStringLiteral("--bogus"))))
        << unknown.err.toStdString();

    // None of them reached the running copy or left a file (a log, a socket, settings).
    QCoreApplication::processEvents();
    EXPECT_TRUE(forwarded.isEmpty()) << forwarded.constFirst().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(filesBelow(env.root()), before);

    // A command the app knows still goes to the running copy, and the second start ends.
    const AppRun command = runApp({ DesktopShortcuts::toggleChatSwitch });
    ASSERT_TRUE(command.ended);
    EXPECT_EQ(command.status, 0);
    ASSERT_TRUE(waitUntil([&] { return !forwarded.isEmpty(); }));
    EXPECT_TRUE(forwarded.constFirst().contains(DesktopShortcuts::toggleChatSwitch));
}
#endif
