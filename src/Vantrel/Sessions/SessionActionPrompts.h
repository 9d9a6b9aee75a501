#pragma once
// Questions and error reports of the session commands (alerts in the app, a fake in tests).
// Neither blocks: the question is awaited, the report is shown and forgotten.

#include <QCoro/QCoroTask>
#include <QString>

namespace vantrel {

class SessionActionPrompts
{
public:
    virtual ~SessionActionPrompts() = default;
    virtual QCoro::Task<bool> confirmDestructiveAction(QString title, QString message, QString action) = 0;
    virtual void presentError(const QString &title, const QString &message) = 0;
};

} // namespace vantrel
