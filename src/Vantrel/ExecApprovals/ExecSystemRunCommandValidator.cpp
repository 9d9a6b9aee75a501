#include "Vantrel/ExecApprovals/ExecSystemRunCommandValidator.h"

#include "Vantrel/ExecApprovals/ExecApprovalPolicy.h"
#include "Vantrel/ExecApprovals/ExecCommandResolution.h"
#include "Vantrel/ExecApprovals/ExecShellWrapper.h"
#include "Vantrel/ExecApprovals/HostEnvSanitizer.h"

#include <algorithm>

namespace vantrel::ExecSystemRunCommandValidator {

namespace {

using ExecApprovalHelpers::trimmed;

struct EnvUnwrapResult
{
    QStringList argv;
    bool usesModifiers = false;
};

struct InlineMatch
{
    qsizetype tokenIndex = 0;
    std::optional<QString> inlineCommand;
};

QString baseName(const QString &word)
{
    QString base = ExecCommandToken::basenameLower(word);
    if (base.endsWith(QStringLiteral(".exe")))
        base.chop(4);
    return base;
}

const QStringList &shellWrapperNames()
{
    static const QStringList names { QStringLiteral("ash"), QStringLiteral("bash"), QStringLiteral("cmd"),
        QStringLiteral("dash"), QStringLiteral("fish"), QStringLiteral("ksh"), QStringLiteral("powershell"),
        QStringLiteral("pwsh"), QStringLiteral("sh"), QStringLiteral("zsh") };
    return names;
}

const QStringList &posixFlags()
{
    static const QStringList flags { QStringLiteral("-lc"), QStringLiteral("-c"), QStringLiteral("--command") };
    return flags;
}

const QStringList &powershellFlags()
{
    static const QStringList flags { QStringLiteral("-c"), QStringLiteral("-command"), QStringLiteral("--command") };
    return flags;
}

bool isPowershell(const QString &base)
{
    return base == QStringLiteral("powershell") || base == QStringLiteral("pwsh");
}

std::optional<EnvUnwrapResult> unwrapEnvWithMetadata(const QStringList &command)
{
    if (command.size() <= 1)
        return std::nullopt;
    bool expectsValue = false;
    bool modifiers = false;
    for (qsizetype i = 1; i < command.size(); ++i) {
        const QString value = trimmed(command.at(i));
        if (value.isEmpty())
            continue;
        if (expectsValue) {
            expectsValue = false;
            modifiers = true;
            continue;
        }
        if (value == QStringLiteral("--") || value == QStringLiteral("-")) {
            if (i + 1 >= command.size())
                return std::nullopt;
            return EnvUnwrapResult { command.mid(i + 1), modifiers };
        }
        if (ExecEnvOptions::isAssignment(value)) {
            modifiers = true;
            continue;
        }
        if (!value.startsWith(QLatin1Char('-')))
            return EnvUnwrapResult { command.mid(i), modifiers };
        const QString lower = value.toLower();
        const qsizetype eq = lower.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? lower : lower.left(eq);
        if (ExecEnvOptions::isFlagOnly(name)) {
            modifiers = true;
            continue;
        }
        if (ExecEnvOptions::isWithValue(name)) {
            modifiers = true;
            expectsValue = eq < 0;
            continue;
        }
        if (lower.startsWith(QStringLiteral("-u")) || lower.startsWith(QStringLiteral("-c"))
            || lower.startsWith(QStringLiteral("-s"))) {
            modifiers = true;
            continue;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QStringList> unwrapMultiplexer(const QStringList &command)
{
    if (command.isEmpty() || trimmed(command.first()).isEmpty())
        return std::nullopt;
    const QString base = baseName(command.first());
    if (base != QStringLiteral("busybox") && base != QStringLiteral("toybox"))
        return std::nullopt;
    qsizetype applet = 1;
    if (command.size() >= 2 && trimmed(command.at(1)) == QStringLiteral("--"))
        applet = 2;
    if (command.size() <= applet)
        return std::nullopt;
    const QString word = trimmed(command.at(applet));
    if (word.isEmpty() || !shellWrapperNames().contains(baseName(word)))
        return std::nullopt;
    return command.mid(applet);
}

std::optional<qsizetype> combinedCommandInlineOffset(const QString &word)
{
    const QString lower = word.toLower();
    if (lower.size() < 2 || lower.at(0) != QLatin1Char('-') || lower.at(1) == QLatin1Char('-'))
        return std::nullopt;
    if (lower.indexOf(QLatin1Char('-'), 1) >= 0)
        return std::nullopt;
    const qsizetype c = lower.indexOf(QLatin1Char('c'));
    if (c < 0)
        return std::nullopt;
    return c + 1;
}

std::optional<InlineMatch> findInlineCommandTokenMatch(
    const QStringList &command, const QStringList &flags, bool allowCombinedC)
{
    if (command.size() < 2)
        return std::nullopt;
    for (qsizetype i = 1; i < command.size(); ++i) {
        const QString value = trimmed(command.at(i));
        if (value.isEmpty())
            continue;
        const QString lower = value.toLower();
        if (lower == QStringLiteral("--"))
            return std::nullopt;
        if (flags.contains(lower))
            return InlineMatch { i, std::nullopt };
        if (allowCombinedC) {
            if (const std::optional<qsizetype> offset = combinedCommandInlineOffset(value)) {
                const QString attached = trimmed(value.mid(*offset));
                return InlineMatch { i, attached.isEmpty() ? std::nullopt : std::optional(attached) };
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> extractInlineCommandByFlags(
    const QStringList &command, const QStringList &flags, bool allowCombinedC)
{
    const std::optional<InlineMatch> match = findInlineCommandTokenMatch(command, flags, allowCombinedC);
    if (!match)
        return std::nullopt;
    if (match->inlineCommand)
        return match->inlineCommand;
    if (match->tokenIndex + 1 >= command.size())
        return std::nullopt;
    const QString next = trimmed(command.at(match->tokenIndex + 1));
    if (next.isEmpty())
        return std::nullopt;
    return next;
}

std::optional<QString> extractCmdInlineCommand(const QStringList &command)
{
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QString lower = trimmed(command.at(i)).toLower();
        if (lower != QStringLiteral("/c") && lower != QStringLiteral("/k"))
            continue;
        if (i + 1 >= command.size())
            return std::nullopt;
        const QString joined = trimmed(command.mid(i + 1).join(QLatin1Char(' ')));
        if (joined.isEmpty())
            return std::nullopt;
        return joined;
    }
    return std::nullopt;
}

std::optional<QString> extractShellInlinePayload(const QStringList &command, const QString &wrapper)
{
    if (wrapper == QStringLiteral("cmd"))
        return extractCmdInlineCommand(command);
    if (isPowershell(wrapper))
        return extractInlineCommandByFlags(command, powershellFlags(), false);
    return extractInlineCommandByFlags(command, posixFlags(), true);
}

bool hasEnvManipulationBeforeShellWrapper(const QStringList &command, int depth, bool seen)
{
    if (depth >= 4 || command.isEmpty() || trimmed(command.first()).isEmpty())
        return false;
    const QString base = baseName(command.first());
    if (base == QStringLiteral("env")) {
        const std::optional<EnvUnwrapResult> unwrapped = unwrapEnvWithMetadata(command);
        if (!unwrapped)
            return false;
        return hasEnvManipulationBeforeShellWrapper(unwrapped->argv, depth + 1, seen || unwrapped->usesModifiers);
    }
    if (const std::optional<QStringList> inner = unwrapMultiplexer(command))
        return hasEnvManipulationBeforeShellWrapper(*inner, depth + 1, seen);
    if (shellWrapperNames().contains(base) && extractShellInlinePayload(command, base))
        return seen;
    return false;
}

QStringList unwrapShellWrapperArgv(const QStringList &command)
{
    QStringList current = command;
    for (int layer = 0; layer < 4; ++layer) {
        if (current.isEmpty() || trimmed(current.first()).isEmpty())
            break;
        if (baseName(current.first()) == QStringLiteral("env")) {
            const std::optional<EnvUnwrapResult> unwrapped = unwrapEnvWithMetadata(current);
            if (!unwrapped || unwrapped->usesModifiers || unwrapped->argv.isEmpty())
                break;
            current = unwrapped->argv;
            continue;
        }
        const std::optional<QStringList> inner = unwrapMultiplexer(current);
        if (!inner)
            break;
        current = *inner;
    }
    return current;
}

bool hasTrailingPositionalArgvAfterInlineCommand(const QStringList &command)
{
    const QStringList argv = unwrapShellWrapperArgv(command);
    if (argv.isEmpty() || trimmed(argv.first()).isEmpty())
        return false;
    const QString base = baseName(argv.first());
    if (base == QStringLiteral("cmd") || !shellWrapperNames().contains(base))
        return false;
    const bool powershell = isPowershell(base);
    const std::optional<InlineMatch> match
        = findInlineCommandTokenMatch(argv, powershell ? powershellFlags() : posixFlags(), !powershell);
    if (!match)
        return false;
    qsizetype after = match->tokenIndex + 1;
    if (!match->inlineCommand) {
        if (match->tokenIndex + 1 >= argv.size())
            return false;
        after = match->tokenIndex + 2;
    }
    for (qsizetype i = after; i < argv.size(); ++i) {
        if (!trimmed(argv.at(i)).isEmpty())
            return true;
    }
    return false;
}

} // namespace

ValidationResult resolve(const QStringList &command, const std::optional<QString> &rawCommand)
{
    const std::optional<QString> raw = ExecApprovalHelpers::nonBlank(rawCommand);
    const ExecShellWrapperParser::ParsedShellWrapper wrapper
        = ExecShellWrapperParser::extract(command, std::nullopt, 0);
    const std::optional<QString> shellCommand
        = wrapper.isWrapper ? ExecApprovalHelpers::nonBlank(wrapper.command) : std::nullopt;
    const bool envManipulation = hasEnvManipulationBeforeShellWrapper(command, 0, false);
    const bool trailing = hasTrailingPositionalArgvAfterInlineCommand(command);
    const QString inferred
        = shellCommand && !envManipulation && !trailing ? *shellCommand : ExecCommandFormatter::displayString(command);
    if (raw) {
        if (*raw == inferred)
            return Ok { *raw };
        return Invalid { QStringLiteral("INVALID_REQUEST: rawCommand does not match command") };
    }
    return Ok { inferred };
}

ValidationResult validate(const QStringList &command, const std::optional<QString> &rawCommand,
    const std::optional<QString> &cwd, const std::optional<QMap<QString, QString>> &env)
{
    // Nothing to run, nothing to ask about: refused before anything else.
    if (std::all_of(command.cbegin(), command.cend(), [](const QString &word) { return trimmed(word).isEmpty(); }))
        return Invalid { QStringLiteral("INVALID_REQUEST: command required") };
    const auto intact
        = [](const QString &text) { return !text.contains(QChar(0)) && QStringView(text).isValidUtf16(); };
    if (!std::all_of(command.cbegin(), command.cend(), intact) || (rawCommand && !intact(*rawCommand)))
        return Invalid { QStringLiteral("INVALID_REQUEST: command holds a NUL or an invalid character") };
    if (cwd && !intact(*cwd))
        return Invalid { QStringLiteral("INVALID_REQUEST: cwd holds a NUL or an invalid character") };
    if (env) {
        for (auto it = env->cbegin(); it != env->cend(); ++it) {
            if (!intact(it.key()) || !intact(it.value()))
                return Invalid { QStringLiteral("INVALID_REQUEST: env holds a NUL or an invalid character") };
            if (!HostEnvSecurityPolicy::isVariableName(trimmed(it.key())))
                return Invalid { QStringLiteral("INVALID_REQUEST: env keys must be variable names") };
        }
        if (const std::optional<QString> key = HostEnvSanitizer::collidingOverrideKey(env))
            return Invalid { QStringLiteral("INVALID_REQUEST: env sets %1 twice (keys equal once trimmed)").arg(*key) };
    }
    return resolve(command, rawCommand);
}

} // namespace vantrel::ExecSystemRunCommandValidator
