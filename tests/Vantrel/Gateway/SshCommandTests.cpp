#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/ShellExecutor.h"

#include "GatewayTestSupport.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantrel;
using CommandResolver::SSHParsedTarget;
using vantrel::test::runTask;

TEST(SshTarget, ParseTable)
{
    const struct
    {
        QString raw;
        std::optional<SSHParsedTarget> expected;
    } cases[] = {
        { QStringLiteral("alice@box"), SSHParsedTarget { QStringLiteral("alice"), QStringLiteral("box"), 22 } },
        { QStringLiteral("box:2222"), SSHParsedTarget { std::nullopt, QStringLiteral("box"), 2222 } },
        { QStringLiteral("alice@[::1]:22"), SSHParsedTarget { QStringLiteral("alice"), QStringLiteral("[::1]"), 22 } },
        { QStringLiteral("alice@box:+22"), SSHParsedTarget { QStringLiteral("alice"), QStringLiteral("box"), 22 } },
        { QStringLiteral(":22"), SSHParsedTarget { std::nullopt, QStringLiteral(":22"), 22 } },
        { QStringLiteral("a@b@c"), SSHParsedTarget { QStringLiteral("a"), QStringLiteral("b@c"), 22 } },
        { QStringLiteral("  ssh alice@box "), SSHParsedTarget { QStringLiteral("alice"), QStringLiteral("box"), 22 } },
        { QStringLiteral("ssh me@10.1.2.3:2222"),
            SSHParsedTarget { QStringLiteral("me"), QStringLiteral("10.1.2.3"), 2222 } },
        { QStringLiteral("host"), SSHParsedTarget { std::nullopt, QStringLiteral("host"), 22 } },
        { QStringLiteral("h:99999"), std::nullopt },
        { QStringLiteral("a b"), std::nullopt },
        { QStringLiteral("alice@box:"), std::nullopt },
        { QStringLiteral("alice@box:0"), std::nullopt },
        { QStringLiteral("alice@box:65536"), std::nullopt },
        { QStringLiteral("alice@box:abc"), std::nullopt },
        { QStringLiteral("alice@box:-22"), std::nullopt },
        { QStringLiteral("@box"), std::nullopt },
        { QStringLiteral("alice@"), std::nullopt },
        { QStringLiteral("alice@-box"), std::nullopt },
        { QStringLiteral("-oProxyCommand=evil"), std::nullopt },
        { QStringLiteral("-alice@box"), std::nullopt },
        { QStringLiteral("alice@box\tx"), std::nullopt },
        { QString::fromUtf8("alice@bo\x01x"), std::nullopt },
        { QString(), std::nullopt },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CommandResolver::parseSSHTarget(c.raw), c.expected) << c.raw.toStdString();
}

TEST(SshTarget, ValidationMessages)
{
    const struct
    {
        QString raw;
        std::optional<QString> message;
    } cases[] = {
        { QString(), std::nullopt },
        { QStringLiteral("   "), std::nullopt },
        { QStringLiteral("alice@box"), std::nullopt },
        { QStringLiteral("-x y"), QStringLiteral("SSH target cannot start with '-'") },
        { QStringLiteral("alice@b ox"), QStringLiteral("SSH target cannot contain spaces") },
        { QStringLiteral("alice@box:99999"), QStringLiteral("SSH target must look like user@host[:port]") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CommandResolver::sshTargetValidationMessage(c.raw), c.message) << c.raw.toStdString();
}

TEST(SshTarget, ConnectionSettingsCleanTheTarget)
{
    QTemporaryDir home;
    const auto context = test::makeContext(home.path(), QString(),
        { { QStringLiteral("vantrel.remoteTarget"), QStringLiteral("  ssh alice@box ") },
            { QStringLiteral("vantrel.remoteIdentity"), QStringLiteral(" ~/.ssh/id ") },
            { QStringLiteral("vantrel.connectionMode"), QStringLiteral("remote") } });
    const auto settings = CommandResolver::connectionSettings(context, protocol::AnyCodable::Object {});
    EXPECT_EQ(settings.mode, ConnectionMode::remote);
    EXPECT_EQ(settings.target, QStringLiteral("alice@box"));
    EXPECT_EQ(settings.identity, QStringLiteral(" ~/.ssh/id "));
}

TEST(SshArguments, OptionsPortIdentityAndDestination)
{
    const SSHParsedTarget target { QStringLiteral("alice"), QStringLiteral("box"), 22 };
    const QStringList base { QStringLiteral("-o"), QStringLiteral("BatchMode=yes") };
    const QStringList args
        = CommandResolver::sshArguments(target, QStringLiteral("  ~/.ssh/id  "), base, { QStringLiteral("cmd") });
    EXPECT_EQ(args,
        (QStringList { QStringLiteral("-o"), QStringLiteral("BatchMode=yes"), QStringLiteral("-p"),
            QStringLiteral("22"), QStringLiteral("-o"), QStringLiteral("IdentitiesOnly=yes"), QStringLiteral("-i"),
            QStringLiteral("~/.ssh/id"), QStringLiteral("--"), QStringLiteral("alice@box"), QStringLiteral("cmd") }));
}

TEST(SshArguments, ShellQuoting)
{
    EXPECT_EQ(CommandResolver::shellQuote(QString()), QStringLiteral("''"));
    EXPECT_EQ(CommandResolver::shellQuote(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
    EXPECT_EQ(CommandResolver::shellQuote(QStringLiteral("a b")), QStringLiteral("'a b'"));
}

TEST(SshNodeCommand, ScriptWithoutHintHasAnEmptyThirdLine)
{
    const QString script = CommandResolver::remoteScript(QStringLiteral("'gateway'"), QString(), QString());
    const QStringList lines = script.split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("PATH=/opt/homebrew/bin:")));
    EXPECT_EQ(lines[1], QStringLiteral("CLI=\"\";"));
    EXPECT_EQ(lines[2], QString());
    EXPECT_EQ(lines[3], QStringLiteral("DEFAULT_PRJ=\"$HOME/Projects/vantrel\""));
}

TEST(SshNodeCommand, RemoteCommandIsOneWordThatSurvivesTheLoginShell)
{
    CommandResolver::RemoteSettings settings;
    settings.mode = ConnectionMode::remote;
    settings.target = QStringLiteral("alice@box:2200");
    const QStringList extra { QStringLiteral("it's"), QString(), QStringLiteral("a  b"), QStringLiteral("$(touch x)") };
    const auto command = CommandResolver::sshNodeCommand(QStringLiteral("gateway"), extra, settings);
    ASSERT_TRUE(command);
    const qsizetype dest = command->indexOf(QStringLiteral("alice@box"));
    ASSERT_GT(dest, 0);
    EXPECT_EQ(command->at(dest - 1), QStringLiteral("--"));
    ASSERT_EQ(command->size(), dest + 2) << "the remote command must be one argument";
    const QString remote = command->last();
    EXPECT_TRUE(remote.startsWith(QStringLiteral("/bin/sh -c '")));

    // Do what ssh and the remote login shell do: join the words with blanks and parse the
    // text with a shell. A fake tool prints each argument it receives on its own line.
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    test::writeScript(
        bin, QStringLiteral("vantrel"), QStringLiteral("for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done"));
    QMap<QString, QString> env { { QStringLiteral("PATH"), bin + QStringLiteral(":/usr/bin:/bin") },
        { QStringLiteral("HOME"), dir.path() } };
    const auto run = runTask(
        ShellExecutor::runDetailed({ QStringLiteral("/bin/sh"), QStringLiteral("-c"), remote }, dir.path(), env, 10.0));
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->success) << run->stderrText.toStdString();
    EXPECT_EQ(run->stdoutText, QStringLiteral("[gateway]\n[it's]\n[]\n[a  b]\n[$(touch x)]\n"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x"))));
}

TEST(SshNodeCommand, NoUsableTargetGivesNothing)
{
    CommandResolver::RemoteSettings settings;
    settings.mode = ConnectionMode::remote;
    EXPECT_FALSE(CommandResolver::sshNodeCommand(QStringLiteral("gateway"), {}, settings));
    settings.target = QStringLiteral("-oProxyCommand=sh");
    EXPECT_FALSE(CommandResolver::sshNodeCommand(QStringLiteral("gateway"), {}, settings));
}

TEST(SshNodeCommand, HintAndProjectFolderAreQuoted)
{
    const QString script = CommandResolver::remoteScript(
        QStringLiteral("'x'"), QStringLiteral("/srv/my prj"), QStringLiteral("/opt/it's/vantrel"));
    EXPECT_TRUE(script.contains(QStringLiteral("CLI_HINT='/opt/it'\\''s/vantrel'\n")));
    EXPECT_TRUE(script.contains(
        QStringLiteral("PRJ='/srv/my prj'\ncd \"$PRJ\" || { echo \"Project root not found: $PRJ\"; exit 127; }")));
}
