#pragma once
// Recognises the two kinds of wrapper a command may hide behind: a shell started with an
// inline command (sh -c, cmd /c, powershell -command) and env(1) with assignments and options
// in front of a program. Pure functions over constant tables; nothing throws.

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

namespace ExecCommandToken {
// The lower-cased last path component ("\" counts as "/"); "" for a blank word.
QString basenameLower(const QString &word);
} // namespace ExecCommandToken

namespace ExecEnvOptions {
bool isWithValue(const QString &lowerName);
bool isFlagOnly(const QString &lowerName);
// "^[A-Za-z_][A-Za-z0-9_]*=.*"
bool isAssignment(const QString &word);
} // namespace ExecEnvOptions

namespace ExecShellWrapperParser {
enum class Kind { posix, cmd, powershell };
struct ParsedShellWrapper
{
    bool isWrapper = false;
    std::optional<QString> command;
};
ParsedShellWrapper extract(const QStringList &command, const std::optional<QString> &preferredRaw, int depth = 0);
std::optional<Kind> kindOf(const QString &basename);
} // namespace ExecShellWrapperParser

namespace ExecEnvInvocationUnwrapper {
// The argument list env would run, or nothing when env cannot be parsed safely.
std::optional<QStringList> unwrap(const QStringList &command);
// The list with up to four env layers removed.
QStringList unwrapDispatchWrappersForResolution(const QStringList &command);
} // namespace ExecEnvInvocationUnwrapper

} // namespace vantrel
