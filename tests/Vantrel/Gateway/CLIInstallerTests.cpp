// The command-line tool installer, with the installer script served from a file: URL and
// run for real by bash.

#include "Vantrel/Gateway/CLIInstaller.h"

#include "GatewayTestSupport.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

struct InstallerHarness
{
    test::IsolatedEnvironment isolated;
    QString script;
    QString argsFile;
    QVariantMap defaults;

    explicit InstallerHarness(const QString &body)
    {
        argsFile = isolated.path(QStringLiteral("args.txt"));
        script = test::writeScript(isolated.path(QStringLiteral("srv")), QStringLiteral("install.sh"),
            QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '") + argsFile + QStringLiteral("'; done\n")
                + body);
        defaults.insert(QString::fromUtf8(CLIInstaller::installerURLKey), QUrl::fromLocalFile(script).toString());
    }

    QStringList run(bool allowFile = true)
    {
        // A home whose name carries a single quote reaches the script intact.
        ToolContext context
            = test::makeContext(isolated.path(QStringLiteral("it's home")), QStringLiteral("/usr/bin:/bin"), defaults);
        context.appVersion = QStringLiteral("1.4.2");
        CLIInstaller::Options options;
        options.allowFileURLs = allowFile;
        QStringList statuses;
        test::runVoidTask(CLIInstaller::install(
                              context, [&](QString s) { statuses << s; }, options),
            30000);
        return statuses;
    }
    QStringList scriptArguments() const
    {
        QFile file(argsFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

} // namespace

TEST(CLIInstaller, DownloadsVerifiesAndRunsTheScript)
{
    InstallerHarness h(QStringLiteral(
        "echo '{\"event\":\"step\"}'\necho 'not json'\necho '{\"event\":\"done\",\"version\":\"1.4.2\"}'\n"));
    QFile file(h.script);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    h.defaults.insert(QString::fromUtf8(CLIInstaller::installerSHA256Key),
        QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().toUpper()));
    const QStringList statuses = h.run();
    EXPECT_EQ(statuses,
        (QStringList {
            QStringLiteral("Installing vantrel CLI") + QChar(0x2026), QStringLiteral("Installed vantrel 1.4.2.") }));
    EXPECT_EQ(h.scriptArguments(),
        (QStringList { QStringLiteral("--json"), QStringLiteral("--no-onboard"), QStringLiteral("--prefix"),
            h.isolated.path(QStringLiteral("it's home/.vantrel")), QStringLiteral("--version"),
            QStringLiteral("1.4.2") }));
}

TEST(CLIInstaller, RefusalsNeverRunTheScript)
{
    const struct
    {
        QString url; // empty: the harness's file: URL
        QString sha;
        bool allowFile;
        QString status;
    } cases[] = {
        { QStringLiteral("http://example.invalid/install.sh"), {}, true,
            QStringLiteral("Install failed: the installer address must be an https URL") },
        { {}, {}, false, QStringLiteral("Install failed: the installer address must be an https URL") },
        { {}, QString(64, QLatin1Char('0')), true, QStringLiteral("Install failed: installer checksum mismatch") },
        { {}, QStringLiteral("abc"), true,
            QStringLiteral("Install failed: the installer checksum setting is not a SHA-256") },
    };
    for (const auto &c : cases) {
        InstallerHarness h(QStringLiteral("echo '{\"event\":\"done\"}'"));
        if (!c.url.isEmpty())
            h.defaults.insert(QString::fromUtf8(CLIInstaller::installerURLKey), c.url);
        if (!c.sha.isEmpty())
            h.defaults.insert(QString::fromUtf8(CLIInstaller::installerSHA256Key), c.sha);
        const QStringList statuses = h.run(c.allowFile);
        EXPECT_EQ(statuses.value(1), c.status);
        EXPECT_FALSE(QFileInfo::exists(h.argsFile)) << c.status.toStdString();
    }
}

TEST(CLIInstaller, FailedDownloadOrScriptIsAFailedInstall)
{
    {
        InstallerHarness h { QString() };
        h.defaults.insert(QString::fromUtf8(CLIInstaller::installerURLKey),
            QUrl::fromLocalFile(h.isolated.path(QStringLiteral("nothing-here.sh"))).toString());
        const QString status = h.run().value(1);
        EXPECT_TRUE(status.startsWith(QStringLiteral("Install failed: download failed: "))) << status.toStdString();
    }
    {
        InstallerHarness h(QStringLiteral("echo '{\"event\":\"error\",\"message\":\"first\"}'\n"
                                          "echo '{\"event\":\"error\",\"message\":\"second\"}'\nexit 4"));
        EXPECT_EQ(h.run().value(1), QStringLiteral("Install failed: second"));
    }
    {
        InstallerHarness h(QStringLiteral("echo ' ' >&2\nexit 2"));
        EXPECT_EQ(h.run().value(1), QStringLiteral("Install failed: exit 2"));
    }
    {
        InstallerHarness h(QStringLiteral("echo '{\"event\":\"done\"}'"));
        EXPECT_EQ(h.run().value(1), QStringLiteral("Installed vantrel."));
    }
}

TEST(CLIInstaller, InstalledLocationAndEvents)
{
    test::IsolatedEnvironment isolated;
    QDir().mkpath(isolated.path(QStringLiteral("a/vantrel")));
    const QString tool
        = test::writeScript(isolated.path(QStringLiteral("b")), QStringLiteral("vantrel"), QStringLiteral("exit 0"));
    EXPECT_EQ(
        CLIInstaller::installedLocation({ isolated.path(QStringLiteral("a")), isolated.path(QStringLiteral("b")) }),
        tool);
    EXPECT_FALSE(CLIInstaller::installedLocation({ isolated.path(QStringLiteral("a")) }));

    const auto events
        = CLIInstaller::parseInstallEvents(QStringLiteral("{\"event\":\"a\"}\r\n\r\n{\"event\":1}\u2028{\"event\":"
                                                          "\"b\",\"version\":\"2\"}\f{\"event\":\"c\",\"message\":3}"));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events.at(1).version, QStringLiteral("2"));
}
