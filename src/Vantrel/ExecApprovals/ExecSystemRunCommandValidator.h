#pragma once
// Makes sure a run request's shown command line (rawCommand) tells the same story as the
// argument list that will run: the inline command of a plain shell wrapper, otherwise the
// rendering of the whole list. A requester cannot show one command and run another.

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace vantrel::ExecSystemRunCommandValidator {

struct Ok
{
    QString displayCommand;
};
struct Invalid
{
    QString message;
};
using ValidationResult = std::variant<Ok, Invalid>;

ValidationResult resolve(const QStringList &command, const std::optional<QString> &rawCommand);

// The whole request, as both roads take it before anything is evaluated: every word, the
// shown line, the working folder and every override must reach the runner as the bytes read
// here (no NUL, no broken UTF-16), and every override's key must be a variable name; then
// `resolve`.
ValidationResult validate(const QStringList &command, const std::optional<QString> &rawCommand,
    const std::optional<QString> &cwd, const std::optional<QMap<QString, QString>> &env);

} // namespace vantrel::ExecSystemRunCommandValidator
