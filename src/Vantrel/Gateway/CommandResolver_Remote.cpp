// The remote half of CommandResolver: connection settings, SSH targets and the SSH form of
// a tool command.

#include "Vantrel/Gateway/CommandResolver.h"

#include "Vantrel/Gateway/DefaultsReader.h"
#include "VantrelKit/Text/DecimalInteger.h"

namespace vantrel::CommandResolver {

namespace {

bool hasForbiddenCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

bool isUsableHostPart(const QString &text)
{
    return !text.isEmpty() && !text.startsWith(QLatin1Char('-')) && !hasForbiddenCharacter(text);
}

std::optional<int> parsePort(const QString &text)
{
    const auto value = parseDecimalInteger(text);
    if (!value || *value < 1 || *value > 65535)
        return std::nullopt;
    return int(*value);
}

const QString remoteSearchPath
    = QStringLiteral("/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin:$HOME/Library/pnpm:$PATH");

} // namespace

QString cleanTarget(const QString &raw)
{
    QString target = raw.trimmed();
    if (target.startsWith(QLatin1String("ssh "))) {
        target.remove(QStringLiteral("ssh "));
        target = target.trimmed();
    }
    return target;
}

RemoteSettings connectionSettings(
    const ToolContext &context, const std::optional<protocol::AnyCodable::Object> &configRoot)
{
    const auto root = configRoot ? configRoot : context.configRoot();
    const DefaultsReader &defaults = context.userDefaults();
    RemoteSettings settings;
    settings.mode = resolveConnectionMode(root, defaults);
    settings.target = cleanTarget(defaults.string(QStringLiteral("vantrel.remoteTarget")).value_or(QString()));
    settings.identity = defaults.string(QStringLiteral("vantrel.remoteIdentity")).value_or(QString());
    settings.projectRoot = defaults.string(QStringLiteral("vantrel.remoteProjectRoot")).value_or(QString());
    settings.cliPath = defaults.string(QStringLiteral("vantrel.remoteCliPath")).value_or(QString());
    return settings;
}

std::optional<SSHParsedTarget> makeSSHTarget(const std::optional<QString> &user, const QString &host, int port)
{
    const QString trimmedHost = host.trimmed();
    if (!isUsableHostPart(trimmedHost))
        return std::nullopt;
    std::optional<QString> trimmedUser;
    if (user) {
        trimmedUser = user->trimmed();
        if (!isUsableHostPart(*trimmedUser))
            return std::nullopt;
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    return SSHParsedTarget { trimmedUser, trimmedHost, port };
}

std::optional<SSHParsedTarget> parseSSHTarget(const QString &raw)
{
    const QString text = cleanTarget(raw);
    if (text.isEmpty() || hasForbiddenCharacter(text))
        return std::nullopt;
    std::optional<QString> user;
    QString rest = text;
    if (const qsizetype at = text.indexOf(QLatin1Char('@')); at >= 0) {
        user = text.left(at);
        rest = text.mid(at + 1);
    }
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        const auto port = parsePort(rest.mid(colon + 1));
        if (!port)
            return std::nullopt;
        return makeSSHTarget(user, rest.left(colon), *port);
    }
    return makeSSHTarget(user, rest, defaultSSHPort);
}

QStringList sshArguments(const SSHParsedTarget &target, const QString &identity, const QStringList &options,
    const QStringList &remoteCommand)
{
    QStringList args;
    if (const QString config = qEnvironmentVariable("VANTREL_SSH_CONFIG"); !config.isEmpty())
        args << QStringLiteral("-F") << config;
    args += options;
    if (target.port > 0)
        args << QStringLiteral("-p") << QString::number(target.port);
    const QString trimmedIdentity = identity.trimmed();
    if (!trimmedIdentity.isEmpty())
        args << QStringLiteral("-o") << QStringLiteral("IdentitiesOnly=yes") << QStringLiteral("-i") << trimmedIdentity;
    args << QStringLiteral("--");
    args << (target.user ? *target.user + QLatin1Char('@') + target.host : target.host);
    args += remoteCommand;
    return args;
}

QString shellQuote(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("''");
    QString quoted = text;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString remoteScript(const QString &argumentText, const QString &projectRoot, const QString &cliHint)
{
    const QString a = argumentText;
    QString s = QStringLiteral("PATH=") + remoteSearchPath + QStringLiteral(";\nCLI=\"\";\n");
    if (!cliHint.isEmpty()) {
        s += QStringLiteral("CLI_HINT=") + shellQuote(cliHint)
            + QStringLiteral("\nif [ -n \"$CLI_HINT\" ]; then\n  if [ -x \"$CLI_HINT\" ]; then\n    CLI=\"$CLI_HINT\"\n"
                             "    \"$CLI_HINT\" ")
            + a
            + QStringLiteral(
                ";\n    exit $?;\n  elif [ -f \"$CLI_HINT\" ]; then\n    if command -v node >/dev/null 2>&1; "
                "then\n      CLI=\"node $CLI_HINT\"\n      node \"$CLI_HINT\" ")
            + a + QStringLiteral(";\n      exit $?;\n    fi\n  fi\nfi");
    }
    s += QStringLiteral("\n");
    if (!projectRoot.isEmpty()) {
        s += QStringLiteral("PRJ=") + shellQuote(projectRoot)
            + QStringLiteral("\ncd \"$PRJ\" || { echo \"Project root not found: $PRJ\"; exit 127; }");
    } else {
        s += QStringLiteral("DEFAULT_PRJ=\"$HOME/Projects/vantrel\"\nif [ -d \"$DEFAULT_PRJ\" ]; then\n  "
                            "PRJ=\"$DEFAULT_PRJ\"\n  cd \"$PRJ\" || { echo \"Project root not found: $PRJ\"; exit 127; "
                            "}\nfi");
    }
    s += QStringLiteral("\nif command -v vantrel >/dev/null 2>&1; then\n  CLI=\"$(command -v vantrel)\"\n  vantrel ")
        + a;
    const QString nodeMissing
        = QStringLiteral(";\n  else\n    echo \"Node >=22 required on remote host\"; exit 127;\n  fi\n");
    const auto entryBranch = [&](const QString &entry) {
        return QStringLiteral("elif [ -n \"${PRJ:-}\" ] && [ -f \"$PRJ/") + entry
            + QStringLiteral("\" ]; then\n  if command -v node >/dev/null 2>&1; then\n    CLI=\"node $PRJ/") + entry
            + QStringLiteral("\"\n    node \"$PRJ/") + entry + QStringLiteral("\" ") + a;
    };
    s += QStringLiteral(";\n") + entryBranch(QStringLiteral("dist/index.js"));
    s += nodeMissing + entryBranch(QStringLiteral("vantrel.mjs"));
    s += nodeMissing + entryBranch(QStringLiteral("bin/vantrel.js"));
    s += nodeMissing
        + QStringLiteral(
            "elif command -v pnpm >/dev/null 2>&1; then\n  CLI=\"pnpm --silent vantrel\"\n  pnpm --silent vantrel ")
        + a;
    s += QStringLiteral(";\nelse\n  echo \"vantrel CLI missing on remote host\"; exit 127;\nfi");
    return s;
}

std::optional<QStringList> sshNodeCommand(
    const QString &subcommand, const QStringList &extraArgs, const RemoteSettings &settings)
{
    if (settings.target.isEmpty())
        return std::nullopt;
    const auto target = parseSSHTarget(settings.target);
    if (!target)
        return std::nullopt;
    QStringList quoted { shellQuote(subcommand) };
    for (const QString &arg : extraArgs)
        quoted << shellQuote(arg);
    const QString script
        = remoteScript(quoted.join(QLatin1Char(' ')), settings.projectRoot.trimmed(), settings.cliPath.trimmed());
    const QStringList options { QStringLiteral("-o"), QStringLiteral("BatchMode=yes"), QStringLiteral("-o"),
        QStringLiteral("StrictHostKeyChecking=accept-new"), QStringLiteral("-o"),
        QStringLiteral("UpdateHostKeys=yes") };
    // ssh joins its remote-command arguments with blanks and the remote login shell parses
    // the result again: send the whole command as one word that survives that parse.
    const QStringList remoteCommand { QStringLiteral("/bin/sh -c ") + shellQuote(script) };
    return QStringList { QString::fromUtf8(sshClient) }
    + sshArguments(*target, settings.identity, options, remoteCommand);
}

std::optional<QString> sshTargetValidationMessage(const QString &raw)
{
    const QString text = cleanTarget(raw);
    if (text.isEmpty())
        return std::nullopt;
    if (text.startsWith(QLatin1Char('-')))
        return QStringLiteral("SSH target cannot start with '-'");
    if (hasForbiddenCharacter(text))
        return QStringLiteral("SSH target cannot contain spaces");
    if (!parseSSHTarget(text))
        return QStringLiteral("SSH target must look like user@host[:port]");
    return std::nullopt;
}

} // namespace vantrel::CommandResolver
