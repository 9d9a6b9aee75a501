#include "Vantrel/ExecApprovals/ExecShellWrapper.h"

#include "Vantrel/ExecApprovals/ExecApprovalPolicy.h"

namespace vantrel {

using ExecApprovalHelpers::trimmed;

namespace ExecCommandToken {

QString basenameLower(const QString &word)
{
    const QString value = trimmed(word);
    if (value.isEmpty())
        return {};
    QString normalized = value;
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList pieces = normalized.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return normalized.toLower();
    return pieces.last().toLower();
}

} // namespace ExecCommandToken

namespace ExecEnvOptions {

bool isWithValue(const QString &lowerName)
{
    static const QStringList names { QStringLiteral("-u"), QStringLiteral("--unset"), QStringLiteral("-c"),
        QStringLiteral("--chdir"), QStringLiteral("-s"), QStringLiteral("--split-string"),
        QStringLiteral("--default-signal"), QStringLiteral("--ignore-signal"), QStringLiteral("--block-signal") };
    return names.contains(lowerName);
}

bool isFlagOnly(const QString &lowerName)
{
    static const QStringList names { QStringLiteral("-i"), QStringLiteral("--ignore-environment"), QStringLiteral("-0"),
        QStringLiteral("--null") };
    return names.contains(lowerName);
}

bool isAssignment(const QString &word)
{
    if (word.isEmpty())
        return false;
    const QChar first = word.at(0);
    auto asciiLetter = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    };
    if (!asciiLetter(first) && first != QLatin1Char('_'))
        return false;
    for (qsizetype i = 1; i < word.size(); ++i) {
        const QChar c = word.at(i);
        if (c == QLatin1Char('='))
            return true;
        if (!asciiLetter(c) && c != QLatin1Char('_') && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    }
    return false;
}

} // namespace ExecEnvOptions

namespace ExecEnvInvocationUnwrapper {

std::optional<QStringList> unwrap(const QStringList &command)
{
    if (command.size() <= 1)
        return std::nullopt;
    bool expectsValue = false;
    for (qsizetype i = 1; i < command.size(); ++i) {
        const QString &word = command.at(i);
        const QString value = trimmed(word);
        if (value.isEmpty())
            continue;
        if (expectsValue) {
            expectsValue = false;
            continue;
        }
        if (value == QStringLiteral("--") || value == QStringLiteral("-")) {
            if (i + 1 >= command.size())
                return std::nullopt;
            return command.mid(i + 1);
        }
        if (ExecEnvOptions::isAssignment(value))
            continue;
        if (!value.startsWith(QLatin1Char('-')))
            return command.mid(i);
        const QString lower = value.toLower();
        const qsizetype eq = lower.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? lower : lower.left(eq);
        if (ExecEnvOptions::isFlagOnly(name))
            continue;
        if (ExecEnvOptions::isWithValue(name)) {
            expectsValue = eq < 0;
            continue;
        }
        if (lower.startsWith(QStringLiteral("-u")) || lower.startsWith(QStringLiteral("-c"))
            || lower.startsWith(QStringLiteral("-s")))
            continue;
        return std::nullopt;
    }
    return std::nullopt;
}

QStringList unwrapDispatchWrappersForResolution(const QStringList &command)
{
    QStringList current = command;
    for (int layer = 0; layer < 4; ++layer) {
        if (current.isEmpty() || trimmed(current.first()).isEmpty())
            break;
        if (ExecCommandToken::basenameLower(current.first()) != QStringLiteral("env"))
            break;
        const std::optional<QStringList> next = unwrap(current);
        if (!next || next->isEmpty())
            break;
        current = *next;
    }
    return current;
}

} // namespace ExecEnvInvocationUnwrapper

namespace ExecShellWrapperParser {

namespace {

std::optional<QString> posixInline(const QStringList &command)
{
    static const QStringList flags { QStringLiteral("-lc"), QStringLiteral("-c"), QStringLiteral("--command") };
    if (command.size() < 2 || !flags.contains(trimmed(command.at(1)).toLower()))
        return std::nullopt;
    if (command.size() < 3)
        return std::nullopt;
    const QString text = trimmed(command.at(2));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> cmdInline(const QStringList &command)
{
    for (qsizetype i = 0; i < command.size(); ++i) {
        if (trimmed(command.at(i)).toLower() != QStringLiteral("/c"))
            continue;
        const QString joined = trimmed(command.mid(i + 1).join(QLatin1Char(' ')));
        if (joined.isEmpty())
            return std::nullopt;
        return joined;
    }
    return std::nullopt;
}

std::optional<QString> powershellInline(const QStringList &command)
{
    static const QStringList flags { QStringLiteral("-c"), QStringLiteral("-command"), QStringLiteral("--command") };
    for (qsizetype i = 1; i < command.size(); ++i) {
        const QString value = trimmed(command.at(i));
        if (value.isEmpty())
            continue;
        if (value == QStringLiteral("--"))
            return std::nullopt;
        if (flags.contains(value.toLower())) {
            if (i + 1 >= command.size())
                return std::nullopt;
            const QString next = trimmed(command.at(i + 1));
            if (next.isEmpty())
                return std::nullopt;
            return next;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<Kind> kindOf(const QString &basename)
{
    static const QStringList posix { QStringLiteral("ash"), QStringLiteral("sh"), QStringLiteral("bash"),
        QStringLiteral("zsh"), QStringLiteral("dash"), QStringLiteral("ksh"), QStringLiteral("fish") };
    static const QStringList cmd { QStringLiteral("cmd.exe"), QStringLiteral("cmd") };
    static const QStringList powershell { QStringLiteral("powershell"), QStringLiteral("powershell.exe"),
        QStringLiteral("pwsh"), QStringLiteral("pwsh.exe") };
    if (posix.contains(basename))
        return Kind::posix;
    if (cmd.contains(basename))
        return Kind::cmd;
    if (powershell.contains(basename))
        return Kind::powershell;
    return std::nullopt;
}

ParsedShellWrapper extract(const QStringList &command, const std::optional<QString> &preferredRaw, int depth)
{
    if (depth > 3 || command.isEmpty() || trimmed(command.first()).isEmpty())
        return {};
    const QString base = ExecCommandToken::basenameLower(command.first());
    if (base == QStringLiteral("env")) {
        const std::optional<QStringList> inner = ExecEnvInvocationUnwrapper::unwrap(command);
        if (!inner)
            return {};
        return extract(*inner, preferredRaw, depth + 1);
    }
    const std::optional<Kind> kind = kindOf(base);
    if (!kind)
        return {};
    std::optional<QString> text;
    switch (*kind) {
    case Kind::posix:
        text = posixInline(command);
        break;
    case Kind::cmd:
        text = cmdInline(command);
        break;
    case Kind::powershell:
        text = powershellInline(command);
        break;
    }
    if (!text)
        return {};
    return ParsedShellWrapper { true, preferredRaw ? preferredRaw : text };
}

} // namespace ExecShellWrapperParser

} // namespace vantrel
