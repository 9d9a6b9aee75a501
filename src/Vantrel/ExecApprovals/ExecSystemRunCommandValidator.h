#pragma once
// Makes sure a run request's shown command line (rawCommand) tells the same story as the
// argument list that will run: the inline command of a plain shell wrapper, otherwise the
// rendering of the whole list. A requester cannot show one command and run another.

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

} // namespace vantrel::ExecSystemRunCommandValidator
